#include "common/task/http_upload_service.h"

#include <QBuffer>
#include <QFile>
#include <QTimer>

#include <stdexcept>
#include <utility>
#include <vector>

#include "common/api_route.h"
#include "common/http/http_client.h"
#include "common/http/send_error_message.h"
#include "common/task/upload_body_device.h"

namespace bryndle {
namespace {

class UploadError : public std::runtime_error {
 public:
  explicit UploadError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The progress reports of one upload, held for a moment and then posted together: a small
// file's report goes out with its end mark, so that the main thread wakes once for the file,
// and a large file's reports go out a few times a second in bursts instead of one wake-up per
// chunk. Every report is posted, in order, before the end mark or the failure.
class HeldProgress {
 public:
  static constexpr int kHoldMs = 50;

  HeldProgress(SendPort<HttpUploadResult> send, std::int64_t taskId)
      : send_(std::move(send)), taskId_(taskId) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { flush(); });
  }

  void add(double ratio) {
    if (closed_) return;
    held_.push_back(ratio);
    if (!timer_.isActive()) timer_.start(kHoldMs);
  }

  void flush() {
    timer_.stop();
    for (const double ratio : std::exchange(held_, {}))
      send_.send(HttpUploadResult::item(taskId_, ratio));
  }

  // The last flush: what comes later is dropped, as it would come after the end mark.
  void close() {
    flush();
    closed_ = true;
  }

 private:
  SendPort<HttpUploadResult> send_;
  std::int64_t taskId_;
  QTimer timer_;
  std::vector<double> held_;
  bool closed_ = false;
};

std::unique_ptr<QIODevice> openSource(const HttpUploadService& service,
                                      const HttpUploadTask& task) {
  if (!task.path) {
    if (!task.bytes) throw UploadError(QStringLiteral("The upload has neither a path nor bytes"));
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(*task.bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
  }
  if (service.resolver && task.path->startsWith(QLatin1String("content://"))) {
    throw UploadError(QStringLiteral("Content URIs cannot be read on this platform"));
  }
  auto file = std::make_unique<QFile>(*task.path);
  if (!file->open(QIODevice::ReadOnly)) {
    throw UploadError(QStringLiteral("Cannot open the file ") + *task.path + QStringLiteral(": ") +
                      file->errorString());
  }
  return file;
}

QCoro::Task<void> runUpload(IsolateContainer& container, std::int64_t taskId, HttpUploadTask task,
                            SendPort<HttpUploadResult> send) {
  HttpUploadService& service = container.get<HttpUploadService>();
  auto source = std::make_shared<UploadBodyDevice::Source>();
  // Registered before the first wait, so that a cancel right behind the task finds it.
  if (!service.cancelTokens.contains(taskId))
    service.cancelTokens.insert(taskId, CustomCancelToken());
  const CustomCancelToken token = service.cancelTokens.value(taskId);
  auto lastRatio = std::make_shared<double>(-1);
  auto held = std::make_shared<HeldProgress>(send, taskId);
  std::optional<QString> failure;
  try {
    source->device = openSource(service, task);
    // Named, not temporaries of the awaited call: this compiler may destroy such temporaries
    // twice inside a co_await expression.
    std::unique_ptr<QIODevice> body = std::make_unique<UploadBodyDevice>(source, task.size);
    std::function<void(double)> onProgress = [held, lastRatio](double ratio) {
      *lastRatio = ratio;
      held->add(ratio);
    };
    CustomCancelToken uploadToken = token;
    co_await service.upload(std::move(uploadToken), task.size, std::move(task.mime),
                            std::move(task.fileId), std::move(onProgress),
                            std::move(task.remoteSessionId), std::move(body),
                            std::move(task.target), std::move(task.token));
  } catch (...) {
    // A body that ended early says why better than the aborted request does.
    failure = source->failure ? *source->failure : humanErrorMessageOfCurrent();
  }
  source->stop();
  service.cancelTokens.remove(taskId);
  held->close();
  if (failure) {
    send.send(HttpUploadResult::failure(taskId, *failure));
    co_return;
  }
  // An empty body may pass without any report; the last item is always the whole.
  if (*lastRatio < 1.0) send.send(HttpUploadResult::item(taskId, 1.0));
  send.send(HttpUploadResult::end(taskId));
}

}  // namespace

HttpUploadService::HttpUploadService(IsolateContainer& container) {
  const SyncState& state = container.syncState();
  const HttpClientFactory factory =
      state.httpClientFactory ? state.httpClientFactory : &CustomHttpClientImpl::create;
  client_ = factory(kLongLivingTimeout, state.securityContext);
}

QCoro::Task<void> HttpUploadService::upload(CustomCancelToken cancelToken,
                                            std::int64_t contentLength, QString contentType,
                                            QString fileId, std::function<void(double)> onProgress,
                                            std::optional<QString> sessionId,
                                            std::unique_ptr<QIODevice> body, Device target,
                                            QString token) {
  HttpQuery query;
  if (sessionId) query.append({QStringLiteral("sessionId"), *sessionId});
  query.append({QStringLiteral("fileId"), fileId});
  query.append({QStringLiteral("token"), token});
  HttpHeaders headers{
      {QByteArrayLiteral("Content-Length"), QByteArray::number(static_cast<qint64>(contentLength))},
      {QByteArrayLiteral("Content-Type"), contentType.toUtf8()}};
  QUrl url(bryndle::target(ApiRoute::upload, target));
  std::optional<QString> fingerprint = target.fingerprint;
  const std::shared_ptr<CustomHttpClient> client = client_;
  co_await client->postStream(std::move(url), std::move(query), std::move(headers), std::move(body),
                              std::move(cancelToken), std::move(onProgress),
                              std::move(fingerprint));
}

QCoro::Task<void> handleHttpUploadTask(IsolateContainer& container, HttpUploadMessage task,
                                       SendPort<HttpUploadResult> send) {
  if (auto* upload = std::get_if<HttpUploadTask>(&task.data)) {
    co_await runUpload(container, task.taskId, std::move(*upload), std::move(send));
  } else if (auto* cancel = std::get_if<HttpUploadCancelTask>(&task.data)) {
    auto& tokens = container.get<HttpUploadService>().cancelTokens;
    if (auto found = tokens.find(cancel->taskId); found != tokens.end()) {
      const CustomCancelToken token = found.value();
      tokens.erase(found);
      token.cancel();
    }
  } else if (auto* resolver = std::get_if<HttpUploadSetContentStreamResolverTask>(&task.data)) {
    container.get<HttpUploadService>().resolver = resolver->resolver;
  }
}

}  // namespace bryndle
