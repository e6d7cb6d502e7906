#pragma once

#include <QHash>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/http/custom_http_client.h"
#include "common/isolate/isolate_container.h"
#include "common/isolate/isolate_kinds.h"
#include "common/model/device.h"
#include "common/task/android_uri_content_stream_resolver.h"

namespace bryndle {

// An upload worker's service, built inside the worker on first use: its long client (from the
// state of start-up, never rebuilt), the content-URI resolver it was handed, and the cancel
// tokens of the uploads that run.
class HttpUploadService {
 public:
  explicit HttpUploadService(IsolateContainer& container);

  // POSTs the body to the target's upload route and completes when the peer has answered
  // with a success status; throws the client's failure otherwise.
  QCoro::Task<void> upload(CustomCancelToken cancelToken, std::int64_t contentLength,
                           QString contentType, QString fileId,
                           std::function<void(double)> onProgress, std::optional<QString> sessionId,
                           std::unique_ptr<QIODevice> body, Device target, QString token);

  std::optional<AndroidUriContentStreamResolver> resolver;
  QHash<std::int64_t, CustomCancelToken> cancelTokens;

 private:
  std::shared_ptr<CustomHttpClient> client_;
};

// What an upload worker does with its three kinds of task. An upload posts its progress
// ratios, then exactly one end mark or one failure, under its own task id.
QCoro::Task<void> handleHttpUploadTask(IsolateContainer& container, HttpUploadMessage task,
                                       SendPort<HttpUploadResult> send);

}  // namespace bryndle
