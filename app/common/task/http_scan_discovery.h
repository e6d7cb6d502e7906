#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "common/isolate/isolate_container.h"
#include "common/isolate/isolate_kinds.h"
#include "common/model/device.h"
#include "common/task/http_scan_task_runner.h"
#include "core/stream.h"

namespace bryndle {

// The subnet scan and the favourites probe, in the HTTP scan worker.
class HttpScanDiscoveryService {
 public:
  explicit HttpScanDiscoveryService(IsolateContainer& container) : container_(container) {}

  // Every address of the /24 around `localIp` but `localIp` itself, probed at `port`. The
  // interface's netmask is not consulted.
  Stream<Device> getStream(const QString& localIp, int port, bool https);

  Stream<Device> getFavoriteStream(const QList<std::pair<QString, int>>& favorites, bool https);

  // The 255 addresses that a scan from `localIp` probes, in ascending order.
  static QList<QString> subnetCandidates(const QString& localIp);

 private:
  QCoro::Task<std::optional<Device>> doRequest(QString ip, int port, bool https);

  IsolateContainer& container_;
  // The latest subnet scan of each local address, kept for the worker's life.
  QHash<QString, std::shared_ptr<TaskRunner<Device>>> runners_;
};

// The scan worker's handler: one item result per device found, then the end mark.
IsolateTaskHandler<HttpScanDiscoveryResult, HttpScanDiscoveryMessage> httpScanDiscoveryHandler();

}  // namespace bryndle
