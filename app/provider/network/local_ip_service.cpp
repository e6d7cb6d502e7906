/*
 * Keeps the list of local addresses in the service state, refreshed by connectivity changes and by
 * explicit calls. The triggers set up here go through a wrapper that logs failures, whereas a
 * direct fetch lets them reach the caller.
 */
#include "provider/network/local_ip_service.h"

#include <QTimer>

#include <exception>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "util/platform.h"

namespace bryndle {

NetworkState FetchLocalIpAction::reduce(const NetworkState&) const {
  const QStringList ips = readLocalIps(sources);
  return NetworkState{std::vector<QString>(ips.begin(), ips.end()), true};
}

LocalIpService::LocalIpService(LocalIpSources sources, ConnectivityMonitor* monitor,
                               QObject* parent)
    : Service<NetworkState>(NetworkState{}, parent),
      sources_(std::move(sources)),
      monitor_(monitor) {
  initLocalIp();
}

LocalIpService::~LocalIpService() { connectivity_.cancel(); }

void LocalIpService::initLocalIp() {
  // Dropping the old subscription first keeps a repeated call from fetching twice per change.
  connectivity_.cancel();
  if (monitor_ && !checkPlatform({TargetPlatform::Windows})) {
    connectivity_ = monitor_->subscribe([this] { fetchAndLogFailure(); });
  }
  // With this as context, the pending read is discarded if the service is destroyed first.
  QTimer::singleShot(0, this, [this] { fetchAndLogFailure(); });
}

void LocalIpService::fetchLocalIp() { dispatch(FetchLocalIpAction{sources_}); }

void LocalIpService::fetchAndLogFailure() {
  try {
    fetchLocalIp();
  } catch (const std::exception& error) {
    Logger(QString(logger_names::networkInfo))
        .warning(QStringLiteral("Failed to read the local addresses"),
                 QString::fromStdString(error.what()));
  }
}

}  // namespace bryndle
