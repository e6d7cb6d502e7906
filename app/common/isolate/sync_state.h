#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/http/custom_http_client.h"
#include "common/model/device.h"
#include "common/model/device_info_result.h"
#include "common/model/stored_security_context.h"

namespace bryndle {

// A start-up step that every worker runs once, in its own thread, before it reports ready.
// It is shared by all workers, so it must keep no state of its own.
using IsolateInitCallback = std::function<QCoro::Task<void>()>;

// The main thread's handle for platform access from the workers. The desktop platforms have no
// such access to give, so it only identifies the main thread that built the state.
struct RootIsolateToken {
  std::uint64_t value = 0;
  bool operator==(const RootIsolateToken&) const = default;
};

// The part of the settings and identity that the workers mirror. Each worker holds its own
// copy, made when the message carrying it is posted. The callbacks are shared, keep no state
// and compare by identity.
struct SyncState {
  std::shared_ptr<const IsolateInitCallback> init;
  RootIsolateToken rootIsolateToken;
  // How a worker builds its HTTP clients: the short one with the discovery time-out, the long
  // one for uploads.
  HttpClientFactory httpClientFactory = nullptr;
  StoredSecurityContext securityContext;
  DeviceInfoResult deviceInfo;
  QString alias;
  int port = 0;
  std::optional<QStringList> networkWhitelist;
  std::optional<QStringList> networkBlacklist;
  ProtocolType protocol = ProtocolType::https;
  QString multicastGroup;
  int discoveryTimeout = 0;  // milliseconds
  bool serverRunning = false;
  bool download = false;

  bool operator==(const SyncState&) const = default;
};

// The readable form. It never shows the security context, only a placeholder, and leaves out
// the callbacks and the token.
QString toText(const SyncState& state);

}  // namespace bryndle
