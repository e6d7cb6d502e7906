/*
 * Builds pairs of HTTP clients, one with the caller's discovery timeout and one with the
 * long-living timeout, both on the same certificate. Each provider remembers the settings its
 * current pair was made from. An update compares the new settings with those, replaces the pair
 * when something differs and returns whether it did. The first provider creates its clients
 * directly and keeps a log callback for rebuilds, while the worker one goes through a factory it
 * is handed.
 */
#include "provider/network/http/http_client_collection.h"

#include "provider/network/http/http_log_interceptor.h"

namespace bryndle {

HttpClientCollection buildHttpClientCollection(std::chrono::milliseconds discoveryTimeout,
                                               const ClientCertificate& certificate,
                                               std::function<void(const QString&)> addLog) {
  // The log interceptor goes to the long-living client alone, so discovery requests add no lines
  // through addLog.
  return HttpClientCollection{
      createHttpClient(discoveryTimeout, certificate),
      createHttpClient(kLongLivingTimeout, certificate,
                       std::make_shared<HttpLogInterceptor>(std::move(addLog))),
  };
}

WorkerHttpClientCollection buildWorkerHttpClientCollection(
    HttpClientFactory factory, std::chrono::milliseconds discoveryTimeout,
    const ClientCertificate& certificate) {
  return WorkerHttpClientCollection{factory(discoveryTimeout, certificate),
                                    factory(kLongLivingTimeout, certificate)};
}

HttpClientProvider::HttpClientProvider(std::chrono::milliseconds discoveryTimeout,
                                       ClientCertificate certificate,
                                       std::function<void(const QString&)> addLog)
    : discoveryTimeout_(discoveryTimeout),
      certificate_(std::move(certificate)),
      addLog_(std::move(addLog)),
      clients_(buildHttpClientCollection(discoveryTimeout_, certificate_, addLog_)) {}

bool HttpClientProvider::update(std::chrono::milliseconds discoveryTimeout,
                                const ClientCertificate& certificate) {
  if (discoveryTimeout == discoveryTimeout_ && certificate == certificate_) return false;
  // The new pair is complete before the old one is replaced, and the settings are recorded last:
  // if building throws, the next update with the same values still sees a difference and tries
  // again.
  clients_.emplace(buildHttpClientCollection(discoveryTimeout, certificate, addLog_));
  discoveryTimeout_ = discoveryTimeout;
  certificate_ = certificate;
  return true;
}

WorkerHttpClientProvider::WorkerHttpClientProvider(HttpClientFactory factory,
                                                   std::chrono::milliseconds discoveryTimeout,
                                                   ClientCertificate certificate)
    : factory_(factory),
      discoveryTimeout_(discoveryTimeout),
      certificate_(std::move(certificate)),
      clients_(buildWorkerHttpClientCollection(factory_, discoveryTimeout_, certificate_)) {}

bool WorkerHttpClientProvider::update(HttpClientFactory factory,
                                      std::chrono::milliseconds discoveryTimeout,
                                      const ClientCertificate& certificate) {
  // The factory counts as a setting too, so a changed factory rebuilds the pair even with the same
  // timeout and certificate.
  if (factory == factory_ && discoveryTimeout == discoveryTimeout_ &&
      certificate == certificate_) {
    return false;
  }
  clients_ = buildWorkerHttpClientCollection(factory, discoveryTimeout, certificate);
  factory_ = factory;
  discoveryTimeout_ = discoveryTimeout;
  certificate_ = certificate;
  return true;
}

}  // namespace bryndle
