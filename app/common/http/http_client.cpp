/*
 * Sends requests to peers and turns each answer into a ClientResponse or an HttpException. Both
 * send and sendStream end in the coroutine run, which checks its input, builds the URL, wraps a
 * plain body in a buffer and awaits sendStreamingRequest, with the interceptor's hooks around
 * that. Copies of a client and its running requests share one Settings, and with it the kept
 * connections, and run refuses to work on a thread other than the creating one.
 */
#include "common/http/http_client.h"

#include <QBuffer>
#include <QThread>
#include <QUrlQuery>

#include <stdexcept>

#include "common/http/client_tls_context.h"
#include "common/http/kept_connections.h"
#include "common/http/streaming_request.h"

namespace bryndle {

// Running requests hold this through a shared pointer, so a client may be destroyed while its
// request is still under way.
struct HttpClient::Settings {
  std::chrono::milliseconds timeout;
  std::shared_ptr<const ClientTlsContext> tls;
  std::shared_ptr<HttpInterceptor> interceptor;
  QThread* thread;  // the one that made the client; it alone may use it
  // The idle connections of streamed requests, kept for the next one to the same peer.
  std::shared_ptr<KeptConnections> keptConnections;
};

namespace {

QUrl withQuery(const QUrl& url, const HttpQuery& query) {
  // With no parameters the URL goes out as it is, including a query it already has; otherwise that
  // query is replaced.
  if (query.isEmpty()) return url;
  QByteArray encoded;
  for (const auto& [key, value] : query) {
    if (!encoded.isEmpty()) encoded += '&';
    // Encoding key and value separately keeps their own separators apart from ours: "a b" with
    // "c&d" becomes a%20b=c%26d.
    encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
  }
  QUrl result = url;
  result.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
  return result;
}

std::shared_ptr<const ClientTlsContext> buildTlsContext(const ClientCertificate& certificate) {
  return std::make_shared<const ClientTlsContext>(certificate.certificatePem.toUtf8(),
                                                  certificate.privateKeyPem.toUtf8());
}

QString bodyPreview(const QByteArray& body) {
  constexpr qsizetype kLongestPreview = 500;
  // The cut counts bytes, not characters, so a 501-byte body shows its first 500 bytes and "...".
  QString text = QString::fromUtf8(body.left(kLongestPreview));
  if (body.size() > kLongestPreview) text += QStringLiteral("...");
  return text;
}

ClientResponse checkedStatus(ClientResponse response) {
  // Redirects fail here too: a 302 is thrown like a 404. The exception carries the whole body, its
  // text only the preview.
  if (response.statusCode < 200 || response.statusCode > 299) {
    QString text = QStringLiteral("The peer answered with status %1").arg(response.statusCode);
    if (!response.body.isEmpty()) text += QStringLiteral(": ") + bodyPreview(response.body);
    throw HttpException(HttpFailureKind::status, text, response.statusCode, response.body);
  }
  return response;
}

// A coroutine, so the parameters come by value: they must live on in its frame while the request
// is suspended. What it throws reaches the caller when the task is awaited.
QCoro::Task<ClientResponse> run(std::shared_ptr<const HttpClient::Settings> settings,
                                ClientRequest request, std::unique_ptr<QIODevice> body,
                                qint64 contentLength, CustomCancelToken cancelToken,
                                UploadProgressCallback onProgress) {
  if (QThread::currentThread() != settings->thread) {
    throw std::logic_error("An HTTP client was used outside the thread that created it");
  }
  // Only the bytes from the current position on count: a 100-byte device at position 20 has 80 to
  // send, and a Content-Length of 100 is refused.
  if (body && !body->isSequential() && body->size() - body->pos() != contentLength) {
    throw std::invalid_argument(QStringLiteral("The body has %1 bytes, its Content-Length says %2")
                                    .arg(body->size() - body->pos())
                                    .arg(contentLength)
                                    .toStdString());
  }
  const QUrl url = withQuery(request.url, request.query);
  const std::shared_ptr<HttpInterceptor> interceptor = settings->interceptor;
  if (interceptor) interceptor->onRequest(request, url);
  try {
    // Thrown inside the try so that a request cancelled before its start still reaches onFailure
    // after its onRequest.
    if (cancelToken.isCancelled()) throw cancelledFailure();
    // Every request is written and its answer read on this thread, with our own bounded
    // reader: a network access manager reads answers on a thread of its own, and a chunked one
    // without any bound, far past the caller's cap before an abort reaches it. It would also
    // hand an upload's body to that thread in small pieces, one round trip each.
    if (!body) {
      auto buffer = std::make_unique<QBuffer>();
      buffer->setData(request.body);
      buffer->open(QIODevice::ReadOnly);
      // Replaces the 0 that send passes, so the announced length matches the buffer.
      contentLength = request.body.size();
      body = std::move(buffer);
    }
    auto streaming = sendStreamingRequest(
        settings->tls, settings->timeout, request, url, std::move(body), contentLength, cancelToken,
        std::move(onProgress), request.ownConnection ? nullptr : settings->keptConnections);
    // A status outside 200..299 throws here, so the interceptor hears of it through onFailure and
    // not onResponse.
    const ClientResponse response = checkedStatus(co_await std::move(streaming));
    if (interceptor) interceptor->onResponse(request, url, response);
    co_return response;
  } catch (const HttpException& failure) {
    if (interceptor) interceptor->onFailure(request, url, failure);
    throw;
  }
}

}  // namespace

CustomCancelToken::CustomCancelToken() : state_(std::make_shared<State>()) {}

void CustomCancelToken::cancel() const {
  // The flag is set before the operation runs, so whatever that triggers already sees the token as
  // cancelled. Taking the operation out of the state first makes a second cancel do nothing and
  // lets the operation call unbind without destroying itself while it runs.
  state_->cancelled = true;
  if (auto operation = std::exchange(state_->operation, nullptr)) operation();
}

bool CustomCancelToken::isCancelled() const { return state_->cancelled; }

void CustomCancelToken::bind(std::function<void()> cancelOperation) const {
  state_->operation = std::move(cancelOperation);
}

// Lets go of what the operation captured. The cancelled flag stays, so a token once cancelled
// fails any later request it is given to.
void CustomCancelToken::unbind() const { state_->operation = nullptr; }

// The kept connections are created here as a QObject, and so belong to the same thread that is
// recorded for run's check.
HttpClient::HttpClient(std::chrono::milliseconds timeout, const ClientCertificate& certificate,
                       std::shared_ptr<HttpInterceptor> interceptor)
    : settings_(std::make_shared<const Settings>(
          Settings{timeout, buildTlsContext(certificate), std::move(interceptor),
                   QThread::currentThread(), std::make_shared<KeptConnections>()})) {}

std::chrono::milliseconds HttpClient::timeout() const { return settings_->timeout; }

// The token is a fresh one that nobody else holds, so such a request ends only by its answer, a
// failure or the time-out.
QCoro::Task<ClientResponse> HttpClient::send(ClientRequest request) const {
  return run(settings_, std::move(request), nullptr, 0, CustomCancelToken(), nullptr);
}

QCoro::Task<ClientResponse> HttpClient::sendStream(ClientRequest request,
                                                   std::unique_ptr<QIODevice> body,
                                                   qint64 contentLength,
                                                   CustomCancelToken cancelToken,
                                                   UploadProgressCallback onProgress) const {
  // Not a coroutine, so this throws at the call itself. Without it, run would take the null body
  // for a plain request and send request.body.
  if (!body) throw std::invalid_argument("A streamed request needs a body");
  return run(settings_, std::move(request), std::move(body), contentLength, std::move(cancelToken),
             std::move(onProgress));
}

HttpClient createHttpClient(std::chrono::milliseconds timeout, const ClientCertificate& certificate,
                            std::shared_ptr<HttpInterceptor> interceptor) {
  return HttpClient(timeout, certificate, std::move(interceptor));
}

HttpClient createHttpClient(std::chrono::milliseconds timeout,
                            const StoredSecurityContext& securityContext,
                            std::shared_ptr<HttpInterceptor> interceptor) {
  return HttpClient(timeout, clientCertificateOf(securityContext), std::move(interceptor));
}

ClientCertificate clientCertificateOf(const StoredSecurityContext& securityContext) {
  return {securityContext.certificate, securityContext.privateKey};
}

QUrl urlWithoutSecrets(const QUrl& url) {
  if (!url.hasQuery()) return url;
  QUrlQuery query(url);
  query.removeAllQueryItems(QStringLiteral("pin"));
  query.removeAllQueryItems(QStringLiteral("token"));
  QUrl result = url;
  if (query.isEmpty()) {
    // A null string removes the query altogether, question mark included.
    result.setQuery(QString());
  } else {
    result.setQuery(query);
  }
  return result;
}

}  // namespace bryndle
