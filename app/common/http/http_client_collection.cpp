/*
 * Builds the pairs of short and long clients and replaces them when their inputs change. Each
 * provider remembers the inputs its current pair was built from, and update compares them with the
 * new ones. Main-thread clients are made directly, a worker's through a factory that it is given.
 */
#include "common/http/http_client_collection.h"

#include <stdexcept>

#include "common/http/http_log_interceptor.h"

namespace bryndle {

HttpClientCollection buildHttpClientCollection(std::chrono::milliseconds discoveryTimeout,
                                               const StoredSecurityContext& securityContext,
                                               std::function<void(const QString&)> addLog) {
  // Only the long client gets an interceptor. The two clients share no settings, so each has its
  // own kept connections.
  return HttpClientCollection{
      createHttpClient(discoveryTimeout, securityContext),
      createHttpClient(kLongLivingTimeout, securityContext,
                       std::make_shared<HttpLogInterceptor>(std::move(addLog))),
  };
}

WorkerHttpClientCollection buildWorkerHttpClientCollection(
    HttpClientFactory factory, std::chrono::milliseconds discoveryTimeout,
    const StoredSecurityContext& securityContext) {
  // Checked up front, since the factory is called for both clients.
  if (!factory) throw std::invalid_argument("A worker needs an HTTP client factory");
  return WorkerHttpClientCollection{factory(discoveryTimeout, securityContext),
                                    factory(kLongLivingTimeout, securityContext)};
}

// The pair is built from the members, because the context parameter has been moved from by then.
// That relies on clients_ being declared last. addLog_ is copied into the pair, as every rebuild
// needs it again.
HttpClientProvider::HttpClientProvider(std::chrono::milliseconds discoveryTimeout,
                                       StoredSecurityContext securityContext,
                                       std::function<void(const QString&)> addLog)
    : discoveryTimeout_(discoveryTimeout),
      securityContext_(std::move(securityContext)),
      addLog_(std::move(addLog)),
      clients_(buildHttpClientCollection(discoveryTimeout_, securityContext_, addLog_)) {}

bool HttpClientProvider::update(std::chrono::milliseconds discoveryTimeout,
                                const StoredSecurityContext& securityContext) {
  // Unchanged inputs keep the pair, and with it the connections its clients hold open for reuse.
  if (discoveryTimeout == discoveryTimeout_ && securityContext == securityContext_) return false;
  // The new pair is complete before the old one is replaced, and the inputs are stored last. If
  // building throws, the old pair and its inputs stay, and the next update with the same values
  // tries again. A caller that needs a client beyond this point must hold a copy, not a reference
  // from clients().
  clients_.emplace(buildHttpClientCollection(discoveryTimeout, securityContext, addLog_));
  discoveryTimeout_ = discoveryTimeout;
  securityContext_ = securityContext;
  return true;
}

WorkerHttpClientProvider::WorkerHttpClientProvider(HttpClientFactory factory,
                                                   std::chrono::milliseconds discoveryTimeout,
                                                   StoredSecurityContext securityContext)
    : factory_(factory),
      discoveryTimeout_(discoveryTimeout),
      securityContext_(std::move(securityContext)),
      clients_(buildWorkerHttpClientCollection(factory_, discoveryTimeout_, securityContext_)) {}

WorkerHttpClientProvider::WorkerHttpClientProvider(const SyncState& state)
    : WorkerHttpClientProvider(state.httpClientFactory,
                               std::chrono::milliseconds(state.discoveryTimeout),
                               state.securityContext) {}

bool WorkerHttpClientProvider::update(const SyncState& state) {
  return update(state.httpClientFactory, std::chrono::milliseconds(state.discoveryTimeout),
                state.securityContext);
}

bool WorkerHttpClientProvider::update(HttpClientFactory factory,
                                      std::chrono::milliseconds discoveryTimeout,
                                      const StoredSecurityContext& securityContext) {
  // A different factory alone is enough for a rebuild, even with the same identity and time-out.
  if (factory == factory_ && discoveryTimeout == discoveryTimeout_ &&
      securityContext == securityContext_) {
    return false;
  }
  // Built before anything is stored, so a throwing factory leaves the provider as it was. A
  // caller's shared pointer keeps an old client alive.
  clients_ = buildWorkerHttpClientCollection(factory, discoveryTimeout, securityContext);
  factory_ = factory;
  discoveryTimeout_ = discoveryTimeout;
  securityContext_ = securityContext;
  return true;
}

}  // namespace bryndle
