#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/http/http_client_collection.h"
#include "common/isolate/isolate_container.h"
#include "common/isolate/isolate_kinds.h"
#include "common/model/device.h"

namespace bryndle {

// The worker's pair of clients, rebuilt whenever the factory, identity or discovery time-out
// of the worker's state changes; requests already running keep the client they started with.
class DiscoveryHttpClients {
 public:
  explicit DiscoveryHttpClients(IsolateContainer& container);

  std::shared_ptr<CustomHttpClient> discovery();

 private:
  IsolateContainer& container_;
  WorkerHttpClientProvider provider_;
};

// The `info` probe of one address, in both HTTP workers.
class HttpTargetDiscoveryService {
 public:
  using ErrorCallback = std::function<void(const QString& url, const QString& error)>;

  explicit HttpTargetDiscoveryService(IsolateContainer& container) : container_(container) {}

  // The device that answers at ip:port, or nothing when the probe fails in any way; the
  // failure then goes to `onError` when one is given.
  QCoro::Task<std::optional<Device>> discover(QString ip, int port, bool https,
                                              ErrorCallback onError = {});

 private:
  IsolateContainer& container_;
};

// The target worker's handler: exactly one success or error result per task.
IsolateTaskHandler<HttpTargetDiscoveryResult, HttpTargetDiscoveryMessage>
httpTargetDiscoveryHandler();

}  // namespace bryndle
