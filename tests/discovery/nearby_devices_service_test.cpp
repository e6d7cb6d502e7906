#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "common/isolate/isolate_error.h"
#include "common/util/sleep_async.h"
#include "discovery_test_support.h"
#include "lists/fake_list_store.h"
#include "provider/favorites_service.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/logs/discovery_logger.h"
#include "provider/network/nearby_devices_service.h"
#include "support/await_task.h"

namespace bryndle {
namespace {

using test::awaitTask;
using test::processEventsUntil;

// What the fake workers were asked, counted across their threads.
std::atomic<int> announcements{0};
std::atomic<int> interfaceScans{0};
std::atomic<int> favoriteScans{0};

Device deviceAt(const QString& ip, const QString& alias, DiscoveryMethod method) {
  Device device;
  device.ip = ip;
  device.alias = alias;
  device.fingerprint = QStringLiteral("FP-") + alias;
  device.port = 53317;
  device.discoveryMethods.insert(method);
  return device;
}

// A scan of "10.0.<n>.x" finds "10.0.<n>.77"; one of "10.9.x.x" takes a while; one of
// "10.66.x.x" fails. Favourites answer at their own address. The multicast worker hears one
// device at start.
IsolateHandlers fakeHandlers() {
  IsolateHandlers handlers;
  handlers.httpScanDiscovery = [](IsolateContainer&, HttpScanDiscoveryMessage task,
                                  SendPort<HttpScanDiscoveryResult> send) -> QCoro::Task<void> {
    if (const auto* scan = std::get_if<HttpInterfaceScanTask>(&task.data)) {
      ++interfaceScans;
      const QString prefix = scan->localIp.section(QLatin1Char('.'), 0, 2);
      if (scan->localIp.startsWith(QLatin1String("10.66."))) {
        throw IsolateError(QStringLiteral("scan broke"));
      }
      if (scan->localIp.startsWith(QLatin1String("10.9."))) co_await sleepAsync(400);
      send.send(HttpScanDiscoveryResult::item(
          task.taskId, deviceAt(prefix + QStringLiteral(".77"), QStringLiteral("Scanned"),
                                HttpDiscovery{prefix + QStringLiteral(".77")})));
    } else {
      ++favoriteScans;
      for (const auto& [ip, port] : std::get<HttpFavoriteScanTask>(task.data).favorites) {
        send.send(HttpScanDiscoveryResult::item(
            task.taskId, deviceAt(ip, QStringLiteral("Favourite"), HttpDiscovery{ip})));
      }
    }
    send.send(HttpScanDiscoveryResult::end(task.taskId));
  };
  handlers.multicastDiscovery = [](IsolateContainer&, MulticastDiscoveryMessage task,
                                   SendPort<MulticastDiscoveryResult>) -> QCoro::Task<void> {
    if (std::holds_alternative<MulticastAnnouncementTask>(task)) ++announcements;
    co_return;
  };
  handlers.multicastDiscoveryInit =
      [](IsolateContainer&, SendPort<MulticastDiscoveryResult> send) -> QCoro::Task<void> {
    send.send(deviceAt(QStringLiteral("10.0.1.77"), QStringLiteral("Heard"), MulticastDiscovery{}));
    co_return;
  };
  return handlers;
}

class NearbyDevicesServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    announcements = 0;
    interfaceScans = 0;
    favoriteScans = 0;
    auto setup = awaitTask(controller_.setUpIsolates({}, fakeHandlers()));
    ASSERT_TRUE(setup->done && !setup->error);
  }

  ScanSettings settingsWith(std::vector<QString> localIps) {
    return ScanSettings{[] { return 53317; }, [] { return true; }, [localIps] { return localIps; }};
  }

  void smartScan(std::vector<QString> localIps) {
    auto outcome = awaitTask(startSmartScan(&service_, settingsWith(std::move(localIps))));
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->error);
  }

  bool listed(const QString& ip) const { return service_.state().devices.contains(ip); }

  IsolateController controller_{SyncState{}};
  DiscoveryLogger log_;
  QList<FavoriteAddress> favorites_{{QStringLiteral("192.168.7.7"), 53317}};
  std::vector<Device> registeredWithFavorites_;
  NearbyDevicesService service_{
      controller_, log_,
      NearbyFavorites{[this] { return favorites_; },
                      [this](Device device) -> QCoro::Task<void> {
                        registeredWithFavorites_.push_back(device);
                        if (device.alias == QLatin1String("Broken")) {
                          throw std::runtime_error("favourites not writable");
                        }
                        co_return;
                      }}};
};

TEST_F(NearbyDevicesServiceTest, SmartScanAnnouncesProbesFavoritesAndTheFirstThreeSubnets) {
  smartScan({QStringLiteral("10.0.1.2"), QStringLiteral("10.0.2.2"), QStringLiteral("10.0.3.2"),
             QStringLiteral("10.0.4.2")});
  EXPECT_TRUE(listed(QStringLiteral("192.168.7.7")));
  EXPECT_TRUE(listed(QStringLiteral("10.0.1.77")));
  EXPECT_TRUE(listed(QStringLiteral("10.0.3.77")));
  EXPECT_FALSE(listed(QStringLiteral("10.0.4.77")));
  EXPECT_EQ(interfaceScans, 3);
  EXPECT_EQ(favoriteScans, 1);
  // The smart scan and its subnet scan each ask for one.
  EXPECT_TRUE(processEventsUntil([] { return announcements == 2; }));
  EXPECT_TRUE(service_.state().runningIps.empty());
  EXPECT_FALSE(service_.state().runningFavoriteScan);
  EXPECT_EQ(log_.state().size(), 4u);
  EXPECT_EQ(log_.state().front().log,
            QStringLiteral("[DISCOVER/TCP] Favourite (192.168.7.7, model: null)"));
}

TEST_F(NearbyDevicesServiceTest, WithoutLocalAddressesASmartScanAnnouncesAndProbesFavoritesOnly) {
  smartScan({});
  EXPECT_EQ(interfaceScans, 0);
  EXPECT_EQ(favoriteScans, 1);
  EXPECT_TRUE(processEventsUntil([] { return announcements == 1; }));
}

TEST_F(NearbyDevicesServiceTest, EmptyFavoritesAreNotProbed) {
  favorites_.clear();
  smartScan({});
  EXPECT_EQ(favoriteScans, 0);
}

TEST_F(NearbyDevicesServiceTest, ScanOfASubnetThatIsStillRunningIsSkipped) {
  auto first = startSmartScan(&service_, settingsWith({QStringLiteral("10.9.0.2")}));
  ASSERT_TRUE(processEventsUntil(
      [&] { return service_.state().runningIps.contains(QStringLiteral("10.9.0.2")); }));
  smartScan({QStringLiteral("10.9.0.2")});
  EXPECT_EQ(favoriteScans, 2);
  EXPECT_EQ(interfaceScans, 1);
  EXPECT_TRUE(service_.state().runningIps.contains(QStringLiteral("10.9.0.2")));
  ASSERT_TRUE(processEventsUntil([&] { return service_.state().runningIps.empty(); }));
  EXPECT_TRUE(listed(QStringLiteral("10.9.0.77")));
}

TEST_F(NearbyDevicesServiceTest, FailedScanClearsItsRunningMarkAndFailsTheCaller) {
  auto outcome =
      awaitTask(service_.dispatchAsync(StartLegacyScan{QStringLiteral("10.66.0.2"), 1, true}));
  ASSERT_TRUE(outcome->done);
  EXPECT_TRUE(outcome->error);
  EXPECT_TRUE(service_.state().runningIps.empty());
}

TEST_F(NearbyDevicesServiceTest, ScanWithoutWorkersFailsAndLeavesNoRunningMark) {
  IsolateController bare{SyncState{}};
  NearbyDevicesService service(bare, log_, {});
  auto outcome = awaitTask(service.dispatchAsync(StartFavoriteScan{favorites_, true}));
  EXPECT_TRUE(outcome->errorAs<IsolateError>());
  EXPECT_FALSE(service.state().runningFavoriteScan);
}

TEST_F(NearbyDevicesServiceTest, MulticastListenerRegistersWhatTheWorkerHears) {
  auto listening = service_.dispatchAsync(StartMulticastListener{});
  ASSERT_TRUE(processEventsUntil([&] { return listed(QStringLiteral("10.0.1.77")); }));
  EXPECT_EQ(log_.state().back().log,
            QStringLiteral("[DISCOVER/UDP] Heard (10.0.1.77, model: null)"));
  // The subnet scan reports the same address later: listed once, as the later report.
  smartScan({QStringLiteral("10.0.1.2")});
  EXPECT_EQ(service_.state().devices.size(), 2u);
  EXPECT_EQ(service_.state().devices.find(QStringLiteral("10.0.1.77"))->alias,
            QStringLiteral("Scanned"));
}

TEST_F(NearbyDevicesServiceTest, EveryRegistrationGoesThroughTheFavoritesAndAFailureStoresNothing) {
  const Device kept =
      deviceAt(QStringLiteral("10.1.1.1"), QStringLiteral("Kept"), MulticastDiscovery{});
  awaitTask(service_.dispatchAsync(RegisterDeviceAction{kept}));
  awaitTask(service_.dispatchAsync(RegisterDeviceAction{kept}));
  auto broken = awaitTask(service_.dispatchAsync(RegisterDeviceAction{
      deviceAt(QStringLiteral("10.1.1.2"), QStringLiteral("Broken"), MulticastDiscovery{})}));
  EXPECT_TRUE(broken->error);
  EXPECT_EQ(registeredWithFavorites_.size(), 3u);
  EXPECT_TRUE(listed(QStringLiteral("10.1.1.1")));
  EXPECT_FALSE(listed(QStringLiteral("10.1.1.2")));
  service_.dispatch(ClearFoundDevicesAction{});
  EXPECT_TRUE(service_.state().devices.empty());
}

TEST_F(NearbyDevicesServiceTest, SignalingDevicesAreKeptPerFingerprintAndSignalingId) {
  Device first =
      deviceAt(QString(), QStringLiteral("Tablet"), SignalingDiscovery{QStringLiteral("wss://s")});
  first.ip.reset();
  first.signalingId = QStringLiteral("one");
  Device reconnected = first;
  reconnected.alias = QStringLiteral("Tablet again");
  Device second = first;
  second.signalingId = QStringLiteral("two");
  service_.dispatch(RegisterSignalingDeviceAction{first});
  service_.dispatch(RegisterSignalingDeviceAction{reconnected});
  service_.dispatch(RegisterSignalingDeviceAction{second});
  const auto* group = service_.state().signalingDevices.find(first.fingerprint);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->size(), 2u);
  EXPECT_TRUE(group->contains(reconnected));
  EXPECT_TRUE(group->contains(second));
  service_.dispatch(UnregisterSignalingDeviceAction{QStringLiteral("one")});
  service_.dispatch(UnregisterSignalingDeviceAction{QStringLiteral("two")});
  group = service_.state().signalingDevices.find(first.fingerprint);
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->empty());
}

}  // namespace
}  // namespace bryndle

namespace bryndle {
namespace {

TEST(NearbyFavoritesTest, FavoriteTakesTheReportedAliasUnlessTheUserChoseIt) {
  FavoriteDevice chosen = FavoriteDevice::fromValues(
      QStringLiteral("FP-1"), QStringLiteral("10.0.0.1"), 53317, QStringLiteral("My laptop"));
  chosen.customAlias = true;
  const FavoriteDevice plain = FavoriteDevice::fromValues(
      QStringLiteral("FP-2"), QStringLiteral("10.0.0.2"), 53318, QStringLiteral("Old name"));
  const auto favorites = test::favoritesServiceWith({chosen, plain});
  const NearbyFavorites hook = nearbyFavoritesOf(*favorites);
  EXPECT_EQ(hook.addresses(), (QList<FavoriteAddress>{{QStringLiteral("10.0.0.1"), 53317},
                                                      {QStringLiteral("10.0.0.2"), 53318}}));
  for (const char* fingerprint : {"FP-1", "FP-2"}) {
    Device device;
    device.ip = QStringLiteral("10.0.0.9");
    device.fingerprint = QString::fromLatin1(fingerprint);
    device.alias = QStringLiteral("Reported");
    auto outcome = awaitTask(hook.onDeviceRegistered(device));
    ASSERT_TRUE(outcome->done && !outcome->error);
  }
  ASSERT_EQ(favorites->state().size(), 2u);
  EXPECT_EQ(favorites->state()[0].alias, QStringLiteral("My laptop"));
  EXPECT_EQ(favorites->state()[1].alias, QStringLiteral("Reported"));
}

}  // namespace
}  // namespace bryndle
