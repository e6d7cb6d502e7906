/*
 * Forwards two kinds of network change from Qt as the single changed() signal, which carries no
 * detail.
 */
#include "plugins/linux/linux_connectivity.h"

#include <QNetworkInformation>

namespace bryndle::plugins {

LinuxConnectivity::LinuxConnectivity(QObject* parent) : ConnectivityPlugin(parent) {
  if (!QNetworkInformation::loadDefaultBackend()) return;
  QNetworkInformation* information = QNetworkInformation::instance();
  if (!information) return;
  // Reached only with a loaded backend and an instance, so both early returns leave canWatch()
  // false.
  watching_ = true;
  connect(information, &QNetworkInformation::reachabilityChanged, this,
          &ConnectivityPlugin::changed);
  connect(information, &QNetworkInformation::transportMediumChanged, this,
          &ConnectivityPlugin::changed);
}

}  // namespace bryndle::plugins
