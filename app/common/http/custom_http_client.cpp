/*
 * Turns the workers' calls into ClientRequest values and sends them through one HttpClient. get()
 * and post() wait for the whole answer and decode its body as UTF-8, while postStream() hands over
 * a device to read from and turns byte counts into a ratio. Each is a coroutine that takes its
 * arguments by value, so they outlive the caller's expressions while it is suspended.
 */
#include "common/http/custom_http_client.h"

#include <stdexcept>

namespace bryndle {
namespace {

qint64 contentLengthOf(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    // The first header of this name decides, in any letter case, and later ones are not looked at.
    // Blanks around the number are trimmed: " 42 " gives 42, while "4k" and "-1" throw.
    if (name.compare("Content-Length", Qt::CaseInsensitive) != 0) continue;
    bool ok = false;
    const qint64 length = value.trimmed().toLongLong(&ok);
    if (!ok || length < 0) {
      throw std::invalid_argument("The Content-Length header is not a length");
    }
    return length;
  }
  throw std::invalid_argument("A streamed body needs a Content-Length header");
}

}  // namespace

CustomHttpClientImpl::CustomHttpClientImpl(HttpClient client) : client_(std::move(client)) {}

std::shared_ptr<CustomHttpClient> CustomHttpClientImpl::create(
    std::chrono::milliseconds timeout, const StoredSecurityContext& securityContext) {
  return std::make_shared<CustomHttpClientImpl>(createHttpClient(timeout, securityContext));
}

QCoro::Task<QString> CustomHttpClientImpl::get(QUrl url, HttpQuery query,
                                               std::optional<QString> expectedFingerprint) const {
  ClientRequest request;
  request.method = QByteArrayLiteral("GET");
  request.url = std::move(url);
  request.query = std::move(query);
  request.expectedFingerprint = std::move(expectedFingerprint);
  request.ownConnection = true;
  // The copy lives in the coroutine's frame, so the call does not reach through this object once
  // it is suspended.
  const HttpClient client = client_;
  const ClientResponse response = co_await client.send(std::move(request));
  co_return QString::fromUtf8(response.body);
}

QCoro::Task<QString> CustomHttpClientImpl::post(QUrl url, nlohmann::ordered_json body,
                                                std::optional<QString> expectedFingerprint) const {
  ClientRequest request;
  request.method = QByteArrayLiteral("POST");
  request.url = std::move(url);
  request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
  // Keys are written in the order they were inserted. dump() throws on a string that is not valid
  // UTF-8, and the caller meets that when it awaits the task.
  request.body = QByteArray::fromStdString(body.dump());
  request.expectedFingerprint = std::move(expectedFingerprint);
  request.ownConnection = true;
  const HttpClient client = client_;
  const ClientResponse response = co_await client.send(std::move(request));
  co_return QString::fromUtf8(response.body);
}

QCoro::Task<void> CustomHttpClientImpl::postStream(
    QUrl url, HttpQuery query, HttpHeaders headers, std::unique_ptr<QIODevice> body,
    CustomCancelToken cancelToken, std::function<void(double)> onProgress,
    std::optional<QString> expectedFingerprint) const {
  // Read before the loop below moves the headers away, and before anything is sent: a missing or
  // malformed length ends the call here.
  const qint64 length = contentLengthOf(headers);
  ClientRequest request;
  request.method = QByteArrayLiteral("POST");
  request.url = std::move(url);
  request.query = std::move(query);
  // The client announces the length itself, from the value read above.
  for (auto& header : headers) {
    // Drops every header of this name, duplicates included, so the length passed to sendStream()
    // is the only one left.
    if (header.first.compare("Content-Length", Qt::CaseInsensitive) != 0) {
      request.headers.append(std::move(header));
    }
  }
  request.expectedFingerprint = std::move(expectedFingerprint);
  request.responseKind = ResponseBodyKind::bytes;
  UploadProgressCallback progress;
  // Without a callback, progress stays empty; wrapping an empty function would throw at the first
  // report.
  if (onProgress) {
    // The second argument is ignored, since the ratio is taken against the header's length: 50
    // bytes sent of 200 report 0.25.
    progress = [onProgress = std::move(onProgress), length](qint64 sent, qint64) {
      // An empty body is wholly sent as soon as anything is reported.
      onProgress(length == 0 ? 1.0 : static_cast<double>(sent) / static_cast<double>(length));
    };
  }
  const HttpClient client = client_;
  co_await client.sendStream(std::move(request), std::move(body), length, std::move(cancelToken),
                             std::move(progress));
}

}  // namespace bryndle
