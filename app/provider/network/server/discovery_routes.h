#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include <qcoro/qcorotask.h>

#include "common/model/device.h"
#include "common/model/device_info_result.h"
#include "provider/network/server/simple_server_route_builder.h"

namespace bryndle {

// The values a server start captures for these routes; they hold until the next start.
struct DiscoveryRouteValues {
  QString alias;        // trimmed, or the generated one
  QString fingerprint;  // this device's certificate hash
  bool https = true;
  int port = 0;
  QString showToken;
};

// What the routes ask of the rest of the application, anew on every request. The receive
// controller implements it over the services; tests use a fake.
class DiscoveryRouteHost {
 public:
  virtual ~DiscoveryRouteHost() = default;

  // Device model and type, settings first, else the platform's.
  virtual DeviceInfoResult deviceInfo() const = 0;
  virtual bool webSendStateExists() const = 0;
  // Lists the peer with the nearby devices; completes once it is listed.
  virtual QCoro::Task<> registerDevice(Device device) = 0;
  virtual void addDiscoveryLog(const QString& text) = 0;
  virtual bool isDesktop() const = 0;
  // Brings the main window back from the tray and focuses it; throws on failure.
  virtual QCoro::Task<> showFromTray() = 0;
  // Adds the start arguments to the items to send; answers whether something was added.
  virtual QCoro::Task<bool> loadSelectionFromArgs(QStringList args) = 0;
  virtual void changeTabToSend() = 0;
};

// Registers info, register and show under both protocol versions.
void installDiscoveryRoutes(SimpleServerRouteBuilder& routes, const DiscoveryRouteValues& values,
                            std::shared_ptr<DiscoveryRouteHost> host);

}  // namespace bryndle
