// Runs the discovery stack headless and prints the devices it found as JSON:
//   discovery_driver --alias NAME [--port N] [--seconds N] [--scan] [--no-multicast]
//                    [--go-file PATH] [--expect IP[:METHOD],...] [--stop-file PATH]
// --scan runs a smart scan after start; --no-multicast keeps every interface away from the
// multicast group (as a network that blocks it would), while the server still answers.
// Once its server listens the driver prints "ready"; with --go-file it then waits for that
// file before it starts discovery, so that hosts that start at different speeds begin together.
// With --expect it prints "found" as soon as it has seen every address given (by the method
// given: multicast or http), and without --stop-file it then ends; with --stop-file it ends
// when that file appears. It ends after --seconds in any case.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/http/custom_http_client.h"
#include "common/util/logger.h"
#include "common/util/network_interfaces.h"
#include "common/util/sleep_async.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/logs/discovery_logger.h"
#include "provider/network/nearby_devices_service.h"
#include "provider/network/server/discovery_routes.h"
#include "provider/network/server/http_server.h"
#include "provider/security_context.h"

namespace bryndle {
namespace {

class DriverRouteHost final : public DiscoveryRouteHost {
 public:
  explicit DriverRouteHost(NearbyDevicesService& nearby) : nearby_(&nearby) {}
  DeviceInfoResult deviceInfo() const override {
    return {DeviceType::headless, QStringLiteral("Linux")};
  }
  bool webSendStateExists() const override { return false; }
  QCoro::Task<> registerDevice(Device device) override {
    if (!nearby_) co_return;
    RegisterDeviceAction registration{std::move(device)};
    co_await nearby_->dispatchAsync(std::move(registration));
  }
  void addDiscoveryLog(const QString&) override {}
  bool isDesktop() const override { return false; }
  QCoro::Task<> showFromTray() override { co_return; }
  QCoro::Task<bool> loadSelectionFromArgs(QStringList) override { co_return false; }
  void changeTabToSend() override {}

 private:
  QPointer<NearbyDevicesService> nearby_;
};

std::vector<QString> localIpv4Addresses() {
  std::vector<QString> addresses;
  for (const auto& networkInterface :
       getNetworkInterfaces(SystemNetworkInterfaceLister(), std::nullopt, std::nullopt)) {
    for (const QString& address : networkInterface.addresses) {
      if (QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol)
        addresses.push_back(address);
    }
  }
  return addresses;
}

nlohmann::ordered_json describe(const NearbyDevicesState& state) {
  auto devices = nlohmann::ordered_json::array();
  for (const auto& [ip, device] : state.devices) {
    auto methods = nlohmann::ordered_json::array();
    for (const auto& method : device.discoveryMethods) {
      methods.push_back(std::holds_alternative<MulticastDiscovery>(method) ? "multicast" : "http");
    }
    devices.push_back({{"ip", ip.toStdString()},
                       {"alias", device.alias.toStdString()},
                       {"fingerprint", device.fingerprint.toStdString()},
                       {"methods", methods}});
  }
  return devices;
}

struct Options {
  QString alias = QStringLiteral("Driver");
  int port = 47258;
  int seconds = 5;
  bool scan = false;
  bool noMulticast = false;
  QString goFile;
  QString stopFile;
  QStringList expect;  // "ip" or "ip:method"
};

Options parse(const QStringList& args) {
  Options options;
  for (int i = 1; i < args.size(); ++i) {
    const QString& arg = args[i];
    const QString next = i + 1 < args.size() ? args[i + 1] : QString();
    if (arg == QLatin1String("--alias"))
      options.alias = next, ++i;
    else if (arg == QLatin1String("--port"))
      options.port = next.toInt(), ++i;
    else if (arg == QLatin1String("--seconds"))
      options.seconds = next.toInt(), ++i;
    else if (arg == QLatin1String("--scan"))
      options.scan = true;
    else if (arg == QLatin1String("--no-multicast"))
      options.noMulticast = true;
    else if (arg == QLatin1String("--go-file"))
      options.goFile = next, ++i;
    else if (arg == QLatin1String("--stop-file"))
      options.stopFile = next, ++i;
    else if (arg == QLatin1String("--expect"))
      options.expect = next.split(QLatin1Char(','), Qt::SkipEmptyParts), ++i;
  }
  return options;
}

QCoro::Task<void> run(Options options, QCoreApplication* app) {
  const StoredSecurityContext identity = generateSecurityContext();
  SyncState state;
  state.httpClientFactory = &CustomHttpClientImpl::create;
  state.securityContext = identity;
  state.deviceInfo = {DeviceType::headless, QStringLiteral("Linux")};
  state.alias = options.alias;
  state.port = options.port;
  state.protocol = ProtocolType::https;
  state.multicastGroup = QStringLiteral("224.0.0.167");
  state.discoveryTimeout = 500;
  state.serverRunning = true;
  if (options.noMulticast) state.networkWhitelist = QStringList{};

  static IsolateController controller(state);
  static DiscoveryLogger log;
  static NearbyDevicesService nearby(controller, log, NearbyFavorites{});

  SimpleServerRouteBuilder routes;
  installDiscoveryRoutes(routes,
                         DiscoveryRouteValues{options.alias, identity.certificateHash, true,
                                              options.port, QStringLiteral("token")},
                         std::make_shared<DriverRouteHost>(nearby));
  static HttpServer server(std::move(routes));
  server.listen(static_cast<quint16>(options.port),
                ServerTlsMaterial{identity.privateKey.toUtf8(), identity.certificate.toUtf8()});

  co_await controller.setUpIsolates({});
  QElapsedTimer running;
  running.start();
  const auto finish = [app] {
    static bool finished = false;
    if (std::exchange(finished, true)) return;
    std::printf("%s\n", describe(nearby.state()).dump().c_str());
    std::fflush(stdout);
    app->exit(0);
  };
  QTimer::singleShot(options.seconds * 1000, app, finish);
  std::printf("ready\n");
  std::fflush(stdout);
  if (!options.goFile.isEmpty()) {
    while (!QFile::exists(options.goFile)) {
      if (running.elapsed() > options.seconds * 1000) co_return;
      co_await sleepAsync(50);
    }
  }

  // Every address and method seen, also those that a later sighting replaced.
  static QSet<QString> seen;
  static bool found = false;
  const QStringList expected = options.expect;
  const bool endWhenFound = options.stopFile.isEmpty();
  QObject::connect(&nearby, &ServiceBase::changed, app, [app, expected, endWhenFound, finish] {
    for (const auto& [ip, device] : nearby.state().devices) {
      seen.insert(ip);
      for (const auto& method : device.discoveryMethods) {
        seen.insert(ip + (std::holds_alternative<MulticastDiscovery>(method)
                              ? QStringLiteral(":multicast")
                              : QStringLiteral(":http")));
      }
    }
    if (found || expected.isEmpty()) return;
    for (const QString& wanted : expected) {
      if (!seen.contains(wanted)) return;
    }
    found = true;
    std::printf("found\n");
    std::fflush(stdout);
    if (endWhenFound) QTimer::singleShot(0, app, finish);
  });
  if (!options.stopFile.isEmpty()) {
    auto* poll = new QTimer(app);
    QObject::connect(poll, &QTimer::timeout, app, [stopFile = options.stopFile, finish] {
      if (QFile::exists(stopFile)) finish();
    });
    poll->start(50);
  }

  nearby.dispatchAsync(StartMulticastListener{});
  if (options.scan) {
    const int port = options.port;
    startSmartScan(&nearby, ScanSettings{[port] { return port; }, [] { return true; },
                                         [] { return localIpv4Addresses(); }});
  }
}

}  // namespace
}  // namespace bryndle

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bryndle::initLogger(bryndle::LogLevel::Info);
  const auto options = bryndle::parse(app.arguments());
  auto running = bryndle::run(options, &app);
  const int code = app.exec();
  // The workers stop with the process; they hold nothing that must be written out.
  std::_Exit(code);
}
