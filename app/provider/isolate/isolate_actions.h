#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/isolate/isolate_task_result.h"
#include "common/task/android_uri_content_stream_resolver.h"
#include "common/util/id_provider.h"
#include "core/service.h"
#include "core/stream.h"
#include "provider/isolate/isolate_handlers.h"
#include "provider/isolate/parent_isolate_state.h"

// The operations of the worker controller. Actions that post a task take the controller's one
// counter of task ids besides the state, so that ids are unique across every worker.

namespace bryndle {

// Starts the five workers (scan, target and multicast one after the other, then the two upload
// workers side by side, each handed the resolver as soon as it runs) and stores their
// connectors, the upload workers in start order.
struct IsolateSetupAction {
  AndroidUriContentStreamResolver resolver;
  IsolateHandlers handlers = standardIsolateHandlers();

  QCoro::Task<void> reduce(ServiceRef<ParentIsolateState> service);
};

// Stops every worker and waits, from the event loop and at most `timeout`, until their threads
// have ended; answers whether all did. The connectors stay; nothing restarts.
struct IsolateDisposeAction {
  std::chrono::milliseconds timeout{5000};

  QCoro::Task<bool> reduce(ServiceRef<ParentIsolateState> service);
};

// Sends a state to the three discovery workers, in the order scan, target, multicast, and
// stores it. The upload workers keep the state they started with.
struct PublishSyncStateAction {
  SyncState syncState;

  ParentIsolateState reduce(const ParentIsolateState& state) const;
};

struct IsolateSyncSettingsAction {
  std::optional<QStringList> networkWhitelist;
  std::optional<QStringList> networkBlacklist;
  QString multicastGroup;
  int discoveryTimeout = 0;

  ParentIsolateState reduce(const ParentIsolateState& state) const;
};

struct IsolateSyncSecurityContextAction {
  StoredSecurityContext securityContext;

  ParentIsolateState reduce(const ParentIsolateState& state) const;
};

struct IsolateSyncDeviceInfoAction {
  DeviceInfoResult deviceInfo;

  ParentIsolateState reduce(const ParentIsolateState& state) const;
};

struct IsolateSyncServerStateAction {
  QString alias;
  int port = 0;
  ProtocolType protocol = ProtocolType::https;
  bool serverRunning = false;
  bool download = false;

  ParentIsolateState reduce(const ParentIsolateState& state) const;
};

// Asks the target worker about one address; the task completes with the device found there,
// or fails with the worker's error text.
struct IsolateTargetHttpDiscoveryAction {
  QString ip;
  int port = 0;
  bool https = false;

  Reduced<ParentIsolateState, QCoro::Task<Device>> reduce(const ParentIsolateState& state,
                                                          IdProvider& ids) const;
};

// The devices of one local address's subnet, as the scan worker finds them.
struct IsolateInterfaceHttpDiscoveryAction {
  QString localIp;
  int port = 0;
  bool https = false;

  Reduced<ParentIsolateState, Stream<Device>> reduce(const ParentIsolateState& state,
                                                     IdProvider& ids) const;
};

// The favourites that answer at their stored address.
struct IsolateFavoriteHttpDiscoveryAction {
  QList<std::pair<QString, int>> favorites;
  bool https = false;

  Reduced<ParentIsolateState, Stream<Device>> reduce(const ParentIsolateState& state,
                                                     IdProvider& ids) const;
};

// Hands one file to upload worker number `isolateIndex` (0 or 1).
struct IsolateHttpUploadAction {
  int isolateIndex = 0;
  std::optional<QString> remoteSessionId;
  QString token;
  QString fileId;
  std::optional<QString> path;
  std::optional<QByteArray> bytes;
  QString mime;
  std::int64_t size = 0;
  Device target;

  Reduced<ParentIsolateState, IsolateHttpUploadActionResult> reduce(const ParentIsolateState& state,
                                                                    IdProvider& ids) const;
};

// Cancels the upload with `taskId` on worker number `isolateIndex`; waits for nothing.
struct IsolateHttpUploadCancelAction {
  int isolateIndex = 0;
  std::int64_t taskId = 0;

  ParentIsolateState reduce(const ParentIsolateState& state, IdProvider& ids) const;
};

struct IsolateSendMulticastAnnouncementAction {
  ParentIsolateState reduce(const ParentIsolateState& state) const;
};

struct IsolateSendMulticastRestartListenerAction {
  ParentIsolateState reduce(const ParentIsolateState& state) const;
};

}  // namespace bryndle
