/*
 * Checks how found devices are collected, bounded and logged, with fake workers in place of the
 * network. An action or a smart scan goes to the service, the controller passes tasks to the fake
 * handlers, and the devices they send back are registered through the favourites hook before they
 * appear in the service's state. Global counters record what the workers were asked; they outlive
 * a test, so the fixture resets them before it sets up the workers. Further tests measure how much
 * state one registration replaces and whether a flood leaves the event loop turning. The last ones
 * check the hook built from a real favourites service.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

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

// The fingerprint follows from the alias, so "Scanned" gives "FP-Scanned" and two devices with one
// alias share a fingerprint. No model is set, which is why the expected log lines say "model:
// null".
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
  // The task and the port are taken by value, so they live in the coroutine's frame across the
  // sleep below. The lambda captures nothing, as a suspended coroutine would not keep its captures
  // alive.
  handlers.httpScanDiscovery = [](IsolateContainer&, HttpScanDiscoveryMessage task,
                                  SendPort<HttpScanDiscoveryResult> send) -> QCoro::Task<void> {
    if (const auto* scan = std::get_if<HttpInterfaceScanTask>(&task.data)) {
      ++interfaceScans;
      const QString prefix = scan->localIp.section(QLatin1Char('.'), 0, 2);
      if (scan->localIp.startsWith(QLatin1String("10.66."))) {
        // Leaves before any item or end is sent, so the caller learns of the failure through the
        // error alone.
        throw IsolateError(QStringLiteral("scan broke"));
      }
      // Long enough for a test to see the scan marked as running and to start a second one
      // meanwhile.
      if (scan->localIp.startsWith(QLatin1String("10.9."))) co_await sleepAsync(400);
      send.send(HttpScanDiscoveryResult::item(
          task.taskId, deviceAt(prefix + QStringLiteral(".77"), QStringLiteral("Scanned"),
                                HttpDiscovery{prefix + QStringLiteral(".77")})));
    } else {
      // Counts scans, not addresses: a task with several favourites adds one.
      ++favoriteScans;
      for (const auto& [ip, port] : std::get<HttpFavoriteScanTask>(task.data).favorites) {
        send.send(HttpScanDiscoveryResult::item(
            task.taskId, deviceAt(ip, QStringLiteral("Favourite"), HttpDiscovery{ip})));
      }
    }
    // Closes the scan for its task, also when no device was found.
    send.send(HttpScanDiscoveryResult::end(task.taskId));
  };
  handlers.multicastDiscovery = [](IsolateContainer&, MulticastDiscoveryMessage task,
                                   SendPort<MulticastDiscoveryResult>) -> QCoro::Task<void> {
    if (std::holds_alternative<MulticastAnnouncementTask>(task)) ++announcements;
    co_return;
  };
  handlers.multicastDiscoveryInit =
      [](IsolateContainer&, SendPort<MulticastDiscoveryResult> send) -> QCoro::Task<void> {
    // Sent when the worker starts, which is before a test starts the listener; the device is
    // expected to be there for a listener that comes later.
    send.send(deviceAt(QStringLiteral("10.0.1.77"), QStringLiteral("Heard"), MulticastDiscovery{}));
    co_return;
  };
  return handlers;
}

class NearbyDevicesServiceTest : public ::testing::Test {
 protected:
  // A failed assertion in here keeps the test body from running, so no test goes on with workers
  // that did not start.
  void SetUp() override {
    announcements = 0;
    interfaceScans = 0;
    favoriteScans = 0;
    auto setup = awaitTask(controller_.setUpIsolates({}, fakeHandlers()));
    ASSERT_TRUE(setup->done && !setup->error);
  }

  // The addresses are copied into the function, because the scan may ask for them after this
  // parameter is gone.
  ScanSettings settingsWith(std::vector<QString> localIps) {
    return ScanSettings{[] { return 53317; }, [] { return true; }, [localIps] { return localIps; }};
  }

  // Returns when this scan's own task is done, which may be while an earlier scan is still
  // running. A failed ASSERT leaves only this helper; the calling test carries on, marked as
  // failed.
  void smartScan(std::vector<QString> localIps) {
    auto outcome = awaitTask(startSmartScan(&service_, settingsWith(std::move(localIps))));
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->error);
  }

  // The device map is keyed by address, so a device reported twice from one address counts once.
  bool listed(const QString& ip) const { return service_.state().devices.contains(ip); }

  IsolateController controller_{SyncState{}};
  DiscoveryLogger log_;
  QList<FavoriteAddress> favorites_{{QStringLiteral("192.168.7.7"), 53317}};
  // Waits for each registration to finish before the next can begin, so the order of the calls is
  // the order in which devices were heard.
  void hear(const QString& ip, const QString& alias = QStringLiteral("Flood")) {
    auto outcome = awaitTask(
        service_.dispatchAsync(RegisterDeviceAction{deviceAt(ip, alias, MulticastDiscovery{})}));
    ASSERT_TRUE(outcome->done && !outcome->error) << ip.toStdString();
  }
  std::vector<Device> registeredWithFavorites_;
  // The hooks read the fixture's members when they are called, not when the service is built, so a
  // test can change the favourites between two actions.
  NearbyDevicesService service_{
      controller_, log_,
      NearbyFavorites{
          [this] { return favorites_; },
          [this](Device device) -> QCoro::Task<void> {
            // Recorded before the throw, so a registration that fails is counted as well.
            registeredWithFavorites_.push_back(device);
            if (device.alias == QLatin1String("Broken")) {
              throw std::runtime_error("favourites not writable");
            }
            co_return;
          },
          [this](const Device& device) { return device.ip && favoriteIps_.contains(*device.ip); }}};
  // Decides which devices may not be dropped at the bound, whereas favorites_ lists the addresses
  // to probe. Empty at first, so nothing is protected until a test fills it.
  QStringList favoriteIps_;
};

TEST_F(NearbyDevicesServiceTest, SmartScanAnnouncesProbesFavoritesAndTheFirstThreeSubnets) {
  smartScan({QStringLiteral("10.0.1.2"), QStringLiteral("10.0.2.2"), QStringLiteral("10.0.3.2"),
             QStringLiteral("10.0.4.2")});
  EXPECT_TRUE(listed(QStringLiteral("192.168.7.7")));
  EXPECT_TRUE(listed(QStringLiteral("10.0.1.77")));
  EXPECT_TRUE(listed(QStringLiteral("10.0.3.77")));
  // Four local addresses were offered and three scanned, so the fourth subnet stays unknown.
  EXPECT_FALSE(listed(QStringLiteral("10.0.4.77")));
  EXPECT_EQ(interfaceScans, 3);
  EXPECT_EQ(favoriteScans, 1);
  // The smart scan and its subnet scan each ask for one.
  EXPECT_TRUE(processEventsUntil([] { return announcements == 2; }));
  EXPECT_TRUE(service_.state().runningIps.empty());
  EXPECT_FALSE(service_.state().runningFavoriteScan);
  // One line per device found: one favourite and three scanned subnets. The favourite comes first.
  EXPECT_EQ(log_.state().size(), 4u);
  EXPECT_EQ(log_.state().front().log,
            QStringLiteral("[DISCOVER/TCP] Favourite (192.168.7.7, model: null)"));
}

TEST_F(NearbyDevicesServiceTest, WithoutLocalAddressesASmartScanAnnouncesAndProbesFavoritesOnly) {
  smartScan({});
  EXPECT_EQ(interfaceScans, 0);
  EXPECT_EQ(favoriteScans, 1);
  // One announcement instead of two, as no subnet scan runs that would ask for the other.
  EXPECT_TRUE(processEventsUntil([] { return announcements == 1; }));
}

TEST_F(NearbyDevicesServiceTest, EmptyFavoritesAreNotProbed) {
  favorites_.clear();
  smartScan({});
  EXPECT_EQ(favoriteScans, 0);
}

TEST_F(NearbyDevicesServiceTest, ScanOfASubnetThatIsStillRunningIsSkipped) {
  auto first = startSmartScan(&service_, settingsWith({QStringLiteral("10.9.0.2")}));
  // The second scan may start only once the first has set its mark; before that there would be
  // nothing to make it skip.
  ASSERT_TRUE(processEventsUntil(
      [&] { return service_.state().runningIps.contains(QStringLiteral("10.9.0.2")); }));
  smartScan({QStringLiteral("10.9.0.2")});
  // Only the subnet part is skipped: both smart scans probed the favourites, but a single
  // interface scan reached the workers.
  EXPECT_EQ(favoriteScans, 2);
  EXPECT_EQ(interfaceScans, 1);
  // The mark belongs to the first scan, so the skipped one must not remove it when it finishes.
  EXPECT_TRUE(service_.state().runningIps.contains(QStringLiteral("10.9.0.2")));
  ASSERT_TRUE(processEventsUntil([&] { return service_.state().runningIps.empty(); }));
  EXPECT_TRUE(listed(QStringLiteral("10.9.0.77")));
}

TEST_F(NearbyDevicesServiceTest, FailedScanClearsItsRunningMarkAndFailsTheCaller) {
  auto outcome =
      awaitTask(service_.dispatchAsync(StartLegacyScan{QStringLiteral("10.66.0.2"), 1, true}));
  ASSERT_TRUE(outcome->done);
  EXPECT_TRUE(outcome->error);
  // A mark left behind would make later scans of this address be skipped as still running.
  EXPECT_TRUE(service_.state().runningIps.empty());
}

TEST_F(NearbyDevicesServiceTest, ScanWithoutWorkersFailsAndLeavesNoRunningMark) {
  IsolateController bare{SyncState{}};
  // The controller has had no workers set up, and the hooks are left empty. The action below
  // brings its own addresses, so the scan does not need the hook that supplies them.
  NearbyDevicesService service(bare, log_, {});
  auto outcome = awaitTask(service.dispatchAsync(StartFavoriteScan{favorites_, true}));
  EXPECT_TRUE(outcome->errorAs<IsolateError>());
  EXPECT_FALSE(service.state().runningFavoriteScan);
}

TEST_F(NearbyDevicesServiceTest, MulticastListenerRegistersWhatTheWorkerHears) {
  // Not awaited, as the listener is meant to go on; the test waits for its effect on the list
  // instead.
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
  // Two calls for the same device and one for the failing one: a device that is already listed
  // goes through the hook again.
  EXPECT_EQ(registeredWithFavorites_.size(), 3u);
  EXPECT_TRUE(listed(QStringLiteral("10.1.1.1")));
  EXPECT_FALSE(listed(QStringLiteral("10.1.1.2")));
  service_.dispatch(ClearFoundDevicesAction{});
  EXPECT_TRUE(service_.state().devices.empty());
}

QString floodIp(int i) { return QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1); }

// Past the bound the device not heard from for the longest time goes, not the first found:
// one heard again stays, a favourite stays however old, the newcomer stays.
TEST_F(NearbyDevicesServiceTest, PastTheBoundTheLongestUnheardGoesAndFavoritesStay) {
  constexpr int kBound = static_cast<int>(NearbyDevicesService::kMaxDevices);
  const QString favorite = QStringLiteral("10.200.0.1");
  favoriteIps_ = {favorite};
  hear(favorite, QStringLiteral("Favourite"));
  // The favourite took one place, so one fewer than the bound fills the list exactly, without
  // dropping anything.
  for (int i = 0; i < kBound - 1; ++i) hear(floodIp(i));
  ASSERT_EQ(service_.state().devices.size(), static_cast<std::size_t>(kBound));
  // Adds no entry but makes index 0 the most recently heard, which leaves index 1 as the oldest
  // that is not a favourite.
  hear(floodIp(0), QStringLiteral("Heard again"));
  ASSERT_EQ(service_.state().devices.size(), static_cast<std::size_t>(kBound));
  // Three newcomers, with indexes kBound - 1 to kBound + 1, push out three devices: 1, 2 and 3.
  // Index 4 is the first to survive.
  for (int i = kBound - 1; i < kBound + 2; ++i) hear(floodIp(i));
  const NearbyDevicesState& state = service_.state();
  EXPECT_EQ(state.devices.size(), static_cast<std::size_t>(kBound));
  // Both maps have to lose the same device, or the order of hearing would keep growing past the
  // bound.
  EXPECT_EQ(state.lastHeard.size(), state.devices.size());
  EXPECT_TRUE(listed(favorite));
  EXPECT_TRUE(listed(floodIp(0)));
  for (int dropped : {1, 2, 3}) EXPECT_FALSE(listed(floodIp(dropped))) << dropped;
  for (int kept : {4, kBound - 1, kBound + 1}) EXPECT_TRUE(listed(floodIp(kept))) << kept;
  // Heard again, it keeps its place in the list and shows what it said last.
  EXPECT_EQ(state.devices.keys()[1], floodIp(0));
  EXPECT_EQ(state.devices.find(floodIp(0))->alias, QStringLiteral("Heard again"));
  // This map is ordered by when a device was last heard, unlike the list of devices, which keeps
  // the order of first finding.
  EXPECT_EQ(state.lastHeard.keys().back(), floodIp(kBound + 1));
  // A favourite heard at another address is an ordinary device.
  favoriteIps_.clear();
  // Without its protection the old favourite is the one unheard for longest, so this newcomer
  // replaces it and not index 4.
  hear(floodIp(kBound + 2));
  EXPECT_FALSE(listed(favorite));
}

// One registration shares the rest of the list with the state before it, at 10 devices as at
// the bound (where it also drops one): the entries that differ fit in two blocks.
TEST_F(NearbyDevicesServiceTest, ARegistrationCopiesAsMuchForTenDevicesAsForAThousand) {
  constexpr std::size_t kBlock = OrderedMap<QString, Device>::kBlockSize;
  auto changedByOneMore = [this](int known) {
    // Each measurement starts from an empty list, so the second does not build on devices left by
    // the first.
    service_.dispatch(ClearFoundDevicesAction{});
    for (int i = 0; i < known; ++i) hear(floodIp(i));
    // A copy on purpose: it holds the earlier maps for the comparison, while the service goes on
    // to a new state.
    const NearbyDevicesState before = service_.state();
    // Lies outside the range of floodIp, so it is a new entry and not one heard again.
    hear(QStringLiteral("10.3.0.1"));
    std::size_t changed = 0;
    service_.state().devices.forEachEntryChangedSince(before.devices,
                                                      [&](const auto&) { ++changed; });
    service_.state().lastHeard.forEachEntryChangedSince(before.lastHeard,
                                                        [&](const auto&) { ++changed; });
    return changed;
  };
  const std::size_t small = changedByOneMore(10);
  const std::size_t large = changedByOneMore(static_cast<int>(NearbyDevicesService::kMaxDevices));
  EXPECT_EQ(service_.state().devices.size(), NearbyDevicesService::kMaxDevices);
  // With ten devices the new entry may touch one block in each of the two maps. At the bound a
  // device is dropped too, which can touch a second block in each map, hence four. Neither limit
  // grows with the length of the list.
  EXPECT_LE(small, 2 * kBlock);
  EXPECT_LE(large, 4 * kBlock);
  // Compares the two runs directly, so a cost that rose in step with the list would show whatever
  // the block size is.
  EXPECT_LE(large, small * 16) << "small " << small << ", large " << large;
}

// Six hundred devices heard at once are registered a slice at a time: a timer of the event
// loop fires between the slices, never after more than two slices.
TEST(NearbyDevicesSlicesTest, AFloodOfHeardDevicesLeavesTheEventLoopTurning) {
  constexpr int kHeard = 600;
  IsolateHandlers handlers = fakeHandlers();
  // Replaces only the handler that runs at the start of the multicast worker; the others stay as
  // in fakeHandlers.
  handlers.multicastDiscoveryInit =
      [](IsolateContainer&, SendPort<MulticastDiscoveryResult> send) -> QCoro::Task<void> {
    for (int i = 0; i < kHeard; ++i) {
      send.send(deviceAt(QStringLiteral("10.2.%1.%2").arg(i / 250).arg(i % 250 + 1),
                         QStringLiteral("Flood"), MulticastDiscovery{}));
    }
    co_return;
  };
  IsolateController controller{SyncState{}};
  DiscoveryLogger log;
  NearbyDevicesService service(controller, log, {});
  std::vector<std::size_t> seen;
  QTimer ticks;
  // An interval of 0 makes the timer fire whenever the event loop comes round, so each tick notes
  // how far the registrations had got by then.
  ticks.setInterval(0);
  QObject::connect(&ticks, &QTimer::timeout,
                   [&] { seen.push_back(service.state().devices.size()); });
  ticks.start();
  auto setup = awaitTask(controller.setUpIsolates({}, handlers));
  ASSERT_TRUE(setup->done && !setup->error);
  auto listening = service.dispatchAsync(StartMulticastListener{});
  ASSERT_TRUE(processEventsUntil(
      [&] { return service.state().devices.size() == static_cast<std::size_t>(kHeard); }));
  ticks.stop();
  std::size_t largestStep = 0;
  // The sizes are unsigned, so the subtraction needs a list that does not shrink; it only grows
  // here, as all 600 devices end up in it.
  for (std::size_t i = 1; i < seen.size(); ++i)
    largestStep = std::max(largestStep, seen[i] - seen[i - 1]);
  EXPECT_LE(largestStep, 2u * NearbyDevicesService::kRegistrationsPerSlice);
  // Follows from the largest step allowed: if a slice were 50 devices, a step could be 100, and
  // 600 devices would take at least 6 ticks.
  EXPECT_GE(seen.size(),
            static_cast<std::size_t>(kHeard / (2 * NearbyDevicesService::kRegistrationsPerSlice)));
}

TEST_F(NearbyDevicesServiceTest, SignalingDevicesAreKeptPerFingerprintAndSignalingId) {
  Device first =
      deviceAt(QString(), QStringLiteral("Tablet"), SignalingDiscovery{QStringLiteral("wss://s")});
  // A signaling device has no address, so it cannot be kept in the map keyed by address.
  first.ip.reset();
  first.signalingId = QStringLiteral("one");
  // The same fingerprint and signaling id under a new alias: this has to replace the first entry,
  // not add to it.
  Device reconnected = first;
  reconnected.alias = QStringLiteral("Tablet again");
  Device second = first;
  second.signalingId = QStringLiteral("two");
  service_.dispatch(RegisterSignalingDeviceAction{first});
  service_.dispatch(RegisterSignalingDeviceAction{reconnected});
  service_.dispatch(RegisterSignalingDeviceAction{second});
  const auto* group = service_.state().signalingDevices.find(first.fingerprint);
  ASSERT_NE(group, nullptr);
  // Three registrations leave two entries, since the id "one" was used twice.
  ASSERT_EQ(group->size(), 2u);
  EXPECT_TRUE(group->contains(reconnected));
  EXPECT_TRUE(group->contains(second));
  // The signaling id alone is given, so the service has to find the device without being told its
  // fingerprint.
  service_.dispatch(UnregisterSignalingDeviceAction{QStringLiteral("one")});
  service_.dispatch(UnregisterSignalingDeviceAction{QStringLiteral("two")});
  // Looked up again, because the pointer from before the two actions belongs to a state that has
  // since been replaced.
  group = service_.state().signalingDevices.find(first.fingerprint);
  ASSERT_NE(group, nullptr);
  // The group stays under its fingerprint even when its last device has gone, so a reader has to
  // expect empty groups.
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
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(hook.addresses(), (QList<FavoriteAddress>{{QStringLiteral("10.0.0.1"), 53317},
                                                      {QStringLiteral("10.0.0.2"), 53318}}));
  for (const char* fingerprint : {"FP-1", "FP-2"}) {
    Device device;
    // Neither favourite is stored at this address, so the new alias can only find its way by
    // fingerprint.
    device.ip = QStringLiteral("10.0.0.9");
    device.fingerprint = QString::fromLatin1(fingerprint);
    device.alias = QStringLiteral("Reported");
    auto outcome = awaitTask(hook.onDeviceRegistered(device));
    ASSERT_TRUE(outcome->done && !outcome->error);
  }
  ASSERT_EQ(favorites->state().size(), 2u);
  // Both devices reported the same alias. It is ignored where customAlias is set and taken over
  // where it is not.
  EXPECT_EQ(favorites->state()[0].alias, QStringLiteral("My laptop"));
  EXPECT_EQ(favorites->state()[1].alias, QStringLiteral("Reported"));
}

// Kept past the bound only where fingerprint and stored address agree: a peer that copies a
// favourite's fingerprint from many addresses gets no more than one protected entry.
TEST(NearbyFavoritesTest, AFavoriteIsItsFingerprintAtItsStoredAddress) {
  const FavoriteDevice stored = FavoriteDevice::fromValues(
      QStringLiteral("FP-1"), QStringLiteral("10.0.0.1"), 53317, QStringLiteral("Laptop"));
  const auto favorites = test::favoritesServiceWith({stored});
  const NearbyFavorites hook = nearbyFavoritesOf(*favorites);
  struct Case {
    const char* fingerprint;
    const char* ip;
    bool favorite;
  };
  // One case matches in both parts, and each of the other two differs in exactly one, so neither
  // the fingerprint nor the address is enough by itself.
  for (const Case& c : {Case{"FP-1", "10.0.0.1", true}, Case{"FP-1", "10.0.0.2", false},
                        Case{"FP-2", "10.0.0.1", false}}) {
    Device device;
    device.fingerprint = QString::fromLatin1(c.fingerprint);
    device.ip = QString::fromLatin1(c.ip);
    EXPECT_EQ(hook.isFavorite(device), c.favorite) << c.fingerprint << " at " << c.ip;
  }
}

}  // namespace
}  // namespace bryndle
