#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "common/http/custom_http_client.h"
#include "common/http/http_client.h"
#include "common/isolate/sync_state.h"

namespace bryndle {

// The main thread's pair: `discovery` (short: the cancel message) and `longLiving` (long:
// transfer requests, with the HTTP log).
struct HttpClientCollection {
  HttpClient discovery;
  HttpClient longLiving;
};

// A worker's pair: `discovery` (short: info probes, register answers) and `longLiving`
// (long: uploads). Neither logs.
struct WorkerHttpClientCollection {
  std::shared_ptr<CustomHttpClient> discovery;
  std::shared_ptr<CustomHttpClient> longLiving;
};

// `addLog` is the HTTP log service's addLog; it receives the long client's traffic.
HttpClientCollection buildHttpClientCollection(std::chrono::milliseconds discoveryTimeout,
                                               const StoredSecurityContext& securityContext,
                                               std::function<void(const QString&)> addLog);

WorkerHttpClientCollection buildWorkerHttpClientCollection(
    HttpClientFactory factory, std::chrono::milliseconds discoveryTimeout,
    const StoredSecurityContext& securityContext);

// Holds the main thread's pair and rebuilds it when the identity or the discovery time-out
// changes. Requests already running keep the clients they started with.
class HttpClientProvider {
 public:
  HttpClientProvider(std::chrono::milliseconds discoveryTimeout,
                     StoredSecurityContext securityContext,
                     std::function<void(const QString&)> addLog);

  const HttpClientCollection& clients() const { return *clients_; }
  // Answers whether the pair was rebuilt.
  bool update(std::chrono::milliseconds discoveryTimeout,
              const StoredSecurityContext& securityContext);

 private:
  std::chrono::milliseconds discoveryTimeout_;
  StoredSecurityContext securityContext_;
  std::function<void(const QString&)> addLog_;
  std::optional<HttpClientCollection> clients_;
};

// The same inside a worker, following the factory, identity and time-out of its state.
class WorkerHttpClientProvider {
 public:
  WorkerHttpClientProvider(HttpClientFactory factory, std::chrono::milliseconds discoveryTimeout,
                           StoredSecurityContext securityContext);
  explicit WorkerHttpClientProvider(const SyncState& state);

  const WorkerHttpClientCollection& clients() const { return clients_; }
  bool update(HttpClientFactory factory, std::chrono::milliseconds discoveryTimeout,
              const StoredSecurityContext& securityContext);
  // Follows a new worker state: only its factory, identity and discovery time-out count.
  bool update(const SyncState& state);

 private:
  HttpClientFactory factory_;
  std::chrono::milliseconds discoveryTimeout_;
  StoredSecurityContext securityContext_;
  WorkerHttpClientCollection clients_;
};

}  // namespace bryndle
