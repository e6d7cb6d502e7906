/*
 * Forwards connectivity signals to a callback for as long as the subscription lasts. Each
 * subscribe ties its connections to a fresh context object, and cancelling deletes that object,
 * which makes Qt drop them.
 */
#include "provider/network/connectivity_monitor.h"

#include <QNetworkInformation>
#include <QObject>
#include <QPointer>

#include "common/util/logger.h"
#include "common/util/logger_names.h"

namespace bryndle {

Subscription QtConnectivityMonitor::subscribe(std::function<void()> onChange) {
  if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
    Logger(QString(logger_names::networkInfo))
        .fine(QStringLiteral("No network information backend; connectivity is not watched"));
    return Subscription();
  }
  QNetworkInformation* information = QNetworkInformation::instance();
  auto* context = new QObject;
  auto notify = [onChange = std::move(onChange)] { onChange(); };
  QObject::connect(information, &QNetworkInformation::reachabilityChanged, context, notify);
  // The medium can change while reachability stays the same, so both signals are watched; one
  // change may therefore call onChange twice.
  QObject::connect(information, &QNetworkInformation::transportMediumChanged, context, notify);
  return Subscription([guard = QPointer<QObject>(context)] { delete guard.data(); });
}

Subscription PluginConnectivityMonitor::subscribe(std::function<void()> onChange) {
  // The plug-in pointer is null once the plug-in is destroyed.
  if (!plugin_ || !plugin_->canWatch()) return Subscription();
  auto* context = new QObject;
  QObject::connect(plugin_, &plugins::ConnectivityPlugin::changed, context,
                   [onChange = std::move(onChange)] { onChange(); });
  return Subscription([guard = QPointer<QObject>(context)] { delete guard.data(); });
}

}  // namespace bryndle
