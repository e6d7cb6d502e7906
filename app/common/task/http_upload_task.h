#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

#include "common/model/device.h"
#include "common/task/android_uri_content_stream_resolver.h"

namespace bryndle {

// Send one file's body to a receiver's upload route, from `path` or, without one, from `bytes`.
struct HttpUploadTask {
  std::optional<QString> remoteSessionId;  // absent for a "1.0" receiver
  QString token;
  QString fileId;
  std::optional<QString> path;
  std::optional<QByteArray> bytes;
  QString mime;
  std::int64_t size = 0;
  Device target;
};

// Stop the upload that runs under this task id.
struct HttpUploadCancelTask {
  std::int64_t taskId = 0;
};

// The one-time hand-over of the content-URI reader.
struct HttpUploadSetContentStreamResolverTask {
  AndroidUriContentStreamResolver resolver;
};

// What an upload worker takes.
using BaseHttpUploadTask =
    std::variant<HttpUploadTask, HttpUploadCancelTask, HttpUploadSetContentStreamResolverTask>;

}  // namespace bryndle
