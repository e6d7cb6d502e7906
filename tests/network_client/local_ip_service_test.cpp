/*
 * Tests how LocalIpService reads the device's addresses and when it reads them again. The fixture
 * supplies fakes for the interface list, the Wi-Fi address and the connectivity monitor, which a
 * test changes between reads. The first read happens only once the event loop runs, so tests pump
 * events before relying on the state; later reads follow a monitor change or a direct call.
 */
#include "provider/network/local_ip_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/event_loop.h"
#include "util/platform.h"

namespace bryndle {
namespace {

class SwitchableInterfaces final : public NetworkInterfaceLister {
 public:
  QList<NetworkInterface> list() const override {
    ++calls;
    if (fails) throw std::runtime_error("netlink is gone");
    return interfaces;
  }
  QList<NetworkInterface> interfaces;
  bool fails = false;
  mutable int calls = 0;
};

class NoWifi final : public WifiAddressSource {
 public:
  // With no Wi-Fi address, the results come from the interface list alone.
  std::optional<QString> wifiAddress() const override { return std::nullopt; }
};

class FakeMonitor final : public ConnectivityMonitor {
 public:
  Subscription subscribe(std::function<void()> onChange) override {
    ++subscriptions;
    listener = std::move(onChange);
    // Cancelling clears whichever listener is set at that moment, so a service must drop its old
    // subscription before taking a new one, or it would lose the new listener too.
    return Subscription([this] {
      listener = nullptr;
      ++cancellations;
    });
  }
  void change() {
    if (listener) listener();
  }
  std::function<void()> listener;
  int subscriptions = 0;
  int cancellations = 0;
};

class LocalIpServiceTest : public ::testing::Test {
 protected:
  LocalIpServiceTest() {
    system.interfaces = {
        {QStringLiteral("eth0"), {QStringLiteral("10.0.0.1")}},
        {QStringLiteral("eth1"), {QStringLiteral("192.168.5.20"), QStringLiteral("fd00::20")}}};
  }
  LocalIpSources sources() {
    // Hands out pointers into the fixture, so the service must not outlive it. The filter comes
    // through a function, which makes later changes to it visible to the next read.
    return LocalIpSources{&system, &wifi, [this] { return filter; }};
  }
  static std::vector<QString> ips(std::initializer_list<const char*> texts) {
    std::vector<QString> result;
    for (const char* text : texts) result.push_back(QString::fromLatin1(text));
    return result;
  }

  SwitchableInterfaces system;
  NoWifi wifi;
  FakeMonitor monitor;
  InterfaceFilter filter;
};

TEST_F(LocalIpServiceTest, StartsUnreadThenReadsOnceAfterCreation) {
  LocalIpService service(sources(), &monitor);
  EXPECT_EQ(service.state(), NetworkState{});
  ASSERT_TRUE(test::processEventsUntil([&] { return service.state().initialized; }));
  EXPECT_EQ(service.state().localIps, ips({"192.168.5.20", "10.0.0.1"}));
  EXPECT_EQ(monitor.subscriptions, 1);
}

TEST_F(LocalIpServiceTest, ReadsAgainOnEveryConnectivityChange) {
  LocalIpService service(sources(), &monitor);
  test::drainEvents();
  system.interfaces = {{QStringLiteral("wlan0"), {QStringLiteral("172.16.0.9")}}};
  monitor.change();
  // No events are pumped after change(), so the read has to happen inside the notification itself.
  EXPECT_EQ(service.state().localIps, ips({"172.16.0.9"}));
}

TEST_F(LocalIpServiceTest, InitSubscribesAgainWithoutKeepingTheOldSubscription) {
  LocalIpService service(sources(), &monitor);
  service.initLocalIp();
  // One subscription comes from construction and one from initLocalIp, with the first cancelled.
  EXPECT_EQ(monitor.subscriptions, 2);
  EXPECT_EQ(monitor.cancellations, 1);
}

TEST_F(LocalIpServiceTest, DoesNotWatchConnectivityOnWindows) {
  ScopedPlatformOverride windows(PlatformEnvironment{TargetPlatform::Windows, QString()});
  LocalIpService service(sources(), &monitor);
  ASSERT_TRUE(test::processEventsUntil([&] { return service.state().initialized; }));
  EXPECT_EQ(monitor.subscriptions, 0);
}

TEST_F(LocalIpServiceTest, FailedListingKeepsThePreviousState) {
  LocalIpService service(sources(), &monitor);
  ASSERT_TRUE(test::processEventsUntil([&] { return service.state().initialized; }));
  const NetworkState before = service.state();
  system.fails = true;
  // A direct call passes the error on to its caller, while the same failure after a monitor change
  // must not escape.
  EXPECT_THROW(service.fetchLocalIp(), std::runtime_error);
  monitor.change();  // a failure in the background is logged, not thrown
  EXPECT_EQ(service.state(), before);
}

TEST_F(LocalIpServiceTest, EachReadUsesTheFilterOfThatMoment) {
  LocalIpService service(sources(), &monitor);
  test::drainEvents();
  filter.networkWhitelist = QStringList{};
  service.fetchLocalIp();
  // A whitelist that is set but empty lets no address through. The read still counts, so
  // initialized is true with an empty list.
  EXPECT_EQ(service.state(), (NetworkState{{}, true}));
}

}  // namespace
}  // namespace bryndle
