#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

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
// copy; the callbacks are shared and compare by identity.
struct SyncState {
  std::shared_ptr<const IsolateInitCallback> init;
  RootIsolateToken rootIsolateToken;
  QString alias;
  int port = 0;
  std::optional<QStringList> networkWhitelist;
  std::optional<QStringList> networkBlacklist;
  QString multicastGroup;
  int discoveryTimeout = 0;
  bool serverRunning = false;
  bool download = false;

  bool operator==(const SyncState&) const = default;
};

// The readable form; it never shows the security context, only a placeholder.
QString toString(const SyncState& state);

}  // namespace bryndle
