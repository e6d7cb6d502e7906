/*
 * Checks how a filter pattern becomes a regular expression, which interfaces an allow list and a
 * deny list let through, how addresses are ranked against the Wi-Fi address, and how one read
 * joins these steps. Fixed fakes replace the interface listing and the Wi-Fi lookup, so results do
 * not depend on the machine, except in the one test that lists the real interfaces. Tables hold
 * the pure rules; the single tests cover failures, logging and the folder lookup for wireless
 * interfaces.
 */
#include "common/util/network_interfaces.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <stdexcept>

#include "common/util/logger.h"
#include "provider/network/local_ips.h"
#include "provider/network/wifi_address.h"

namespace bryndle {
namespace {

// Gives the same list on each call, or throws before giving anything when fails_ is set, so a test
// can tell an empty listing from a failed one.
class FixedInterfaces final : public NetworkInterfaceLister {
 public:
  explicit FixedInterfaces(QList<NetworkInterface> interfaces, bool fails = false)
      : interfaces_(std::move(interfaces)), fails_(fails) {}
  QList<NetworkInterface> list() const override {
    if (fails_) throw std::runtime_error("netlink is gone");
    return interfaces_;
  }

 private:
  QList<NetworkInterface> interfaces_;
  bool fails_;
};

// Has three outcomes that the reader must tell apart: an address, std::nullopt for no Wi-Fi
// address, and an exception when the lookup itself breaks.
class FixedWifi final : public WifiAddressSource {
 public:
  explicit FixedWifi(std::optional<QString> address, bool fails = false)
      : address_(std::move(address)), fails_(fails) {}
  std::optional<QString> wifiAddress() const override {
    if (fails_) throw std::runtime_error("no wireless service");
    return address_;
  }

 private:
  std::optional<QString> address_;
  bool fails_;
};

// The sink is a plain function without state of its own, so the captured lines live at namespace
// level. Two captures alive at once would share this list, and the first to go would remove the
// sink for both.
QStringList gLines;
void captureLine(const QString& text) { gLines << text; }

// Tied to a scope, so the sink is also removed when a failed ASSERT leaves the test early.
class LogCapture {
 public:
  LogCapture() {
    gLines.clear();
    setLogSink(&captureLine);
  }
  ~LogCapture() { setLogSink(nullptr); }
  bool contains(const QString& text) const {
    for (const QString& line : gLines) {
      if (line.contains(text)) return true;
    }
    return false;
  }
};

struct PatternCase {
  const char* pattern;
  const char* address;
  bool matches;
};

class IpFilterPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(IpFilterPattern, MatchesWholeAddressWithOneSegmentPerStar) {
  const PatternCase& c = GetParam();
  const QRegularExpression expression = buildRegExpFromIpFilter(QString::fromLatin1(c.pattern));
  EXPECT_EQ(expression.match(QString::fromLatin1(c.address)).hasMatch(), c.matches)
      << c.pattern << " against " << c.address;
}

// A star covers one segment without dots: in "192.168.*" it would have to stretch over "1.20" and
// fails, while "fe80:*" matches "fe80::1" because ":1" holds no dot. Other regular expression
// syntax passes through, so "[0-9]+" takes "77" but stops at the "a" of "7a".
INSTANTIATE_TEST_SUITE_P(
    Cases, IpFilterPattern,
    ::testing::Values(PatternCase{"192.168.*.*", "192.168.1.20", true},
                      PatternCase{"192.168.*", "192.168.1.20", false},
                      PatternCase{"192.168.1.20", "192.168.1.20", true},
                      PatternCase{"192.168.1.2", "192.168.1.20", false},  // anchored at the end
                      PatternCase{"168.1.20", "192.168.1.20", false},     // and at the start
                      PatternCase{"192.168.1.2", "192x168x1x2", false},   // a dot is literal
                      PatternCase{"10.*.*.*", "10.0.0.5", true},
                      PatternCase{"10.*.*.*", "10.0..5", false},  // a star needs a character
                      PatternCase{"192.168.1.[0-9]+", "192.168.1.77", true},  // regex stays
                      PatternCase{"192.168.1.[0-9]+", "192.168.1.7a", false},
                      PatternCase{"fe80:*", "fe80::1", true}));

// The group is never closed, so the expression is invalid. An invalid QRegularExpression matches
// nothing; without the exception, an allow list with this pattern alone would quietly pass no
// interface and such a deny list would stop none.
TEST(IpFilterPatternErrors, RejectsPatternThatDoesNotCompile) {
  EXPECT_THROW(buildRegExpFromIpFilter(QStringLiteral("192.168.(")), std::invalid_argument);
}

// eth0 has an address in each of two ranges, so an allow rule and a deny rule can both hit it. It
// shows which rule wins and that one matching address is enough.
const NetworkInterface kMixed{QStringLiteral("eth0"),
                              {QStringLiteral("10.0.0.5"), QStringLiteral("192.168.1.5")}};
const NetworkInterface kHome{QStringLiteral("wlan0"), {QStringLiteral("192.168.1.20")}};
const NetworkInterface kVpn{QStringLiteral("tun0"),
                            {QStringLiteral("10.8.0.2"), QStringLiteral("fd00::2")}};

struct FilterCase {
  const char* name;
  // std::nullopt means that no list is set, while an empty list is set but holds no pattern. For
  // the allow list this matters: unset passes all three interfaces, empty passes none.
  std::optional<QStringList> whitelist;
  std::optional<QStringList> blacklist;
  QStringList kept;  // names of the interfaces that pass, in order
};

class InterfaceFilterRules : public ::testing::TestWithParam<FilterCase> {};

TEST_P(InterfaceFilterRules, KeepsInterfacesThatPassAllowThenDenyInSystemOrder) {
  const FilterCase& c = GetParam();
  const FixedInterfaces system({kMixed, kHome, kVpn});
  QStringList kept;
  // The deny list comes before the allow list here, while InterfaceFilter takes the allow list
  // first. Both have the same type, so swapped arguments would still compile.
  for (const NetworkInterface& interface : getNetworkInterfaces(system, c.blacklist, c.whitelist)) {
    kept << interface.name;
  }
  EXPECT_EQ(kept, c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceFilterRules,
    ::testing::Values(
        FilterCase{"NoFilter", std::nullopt, std::nullopt, {"eth0", "wlan0", "tun0"}},
        FilterCase{"EmptyAllowListPassesNothing", QStringList{}, std::nullopt, {}},
        FilterCase{
            "EmptyDenyListDeniesNothing", std::nullopt, QStringList{}, {"eth0", "wlan0", "tun0"}},
        FilterCase{"OneAllowedAddressIsEnough",
                   QStringList{"192.168.*.*"},
                   std::nullopt,
                   {"eth0", "wlan0"}},
        FilterCase{"OneDeniedAddressIsEnough", std::nullopt, QStringList{"10.*.*.*"}, {"wlan0"}},
        FilterCase{
            "DenyAppliesToAllowed", QStringList{"192.168.*.*"}, QStringList{"10.*.*.*"}, {"wlan0"}},
        FilterCase{
            "IPv6AddressesAreMatchedToo", std::nullopt, QStringList{"fd00:*"}, {"eth0", "wlan0"}},
        FilterCase{"AnyAllowPatternCounts",
                   QStringList{"172.16.*.*", "10.8.*.*"},
                   std::nullopt,
                   {"tun0"}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(InterfaceFilterLog, NamesEachIgnoredInterfaceWithItsAddresses) {
  LogCapture log;
  const FixedInterfaces system({kMixed, kHome});
  getNetworkInterfaces(system, QStringList{QStringLiteral("10.*.*.*")}, std::nullopt);
  EXPECT_TRUE(log.contains(QStringLiteral(
      "[NetworkInterface] Ignore network interface eth0 ([10.0.0.5, 192.168.1.5])")));
  EXPECT_FALSE(log.contains(QStringLiteral("wlan0")));
}

// Runs against the real machine, so it checks properties and not names. A host without an outside
// interface gives an empty list and passes; an interface left with no address must not be listed
// at all.
TEST(SystemInterfaces, ListNeitherLoopbackNorLinkLocalAddresses) {
  for (const NetworkInterface& interface : SystemNetworkInterfaceLister().list()) {
    EXPECT_FALSE(interface.addresses.isEmpty()) << interface.name.toStdString();
    for (const QString& address : interface.addresses) {
      const QHostAddress host(address);
      EXPECT_FALSE(host.isNull()) << address.toStdString();
      EXPECT_FALSE(host.isLoopback()) << address.toStdString();
      EXPECT_FALSE(host.isLinkLocal()) << address.toStdString();
    }
  }
}

// The bad pattern sits in the allow list, and its error ends the whole call instead of being
// skipped as a pattern that matches nothing.
TEST(InterfaceFilterErrors, BadPatternFailsTheListing) {
  const FixedInterfaces system({kHome});
  EXPECT_THROW(getNetworkInterfaces(system, std::nullopt, QStringList{QStringLiteral("(")}),
               std::invalid_argument);
}

struct RankCase {
  const char* name;
  QStringList addresses;
  std::optional<QString> wifi;
  QStringList ranked;
};

class LocalAddressRanking : public ::testing::TestWithParam<RankCase> {};

TEST_P(LocalAddressRanking, PutsWifiFirstAndDotOneAddressesLast) {
  const RankCase& c = GetParam();
  EXPECT_EQ(rankIpAddresses(c.addresses, c.wifi), c.ranked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalAddressRanking,
    ::testing::Values(RankCase{"WifiFirstThenOthersThenDotOne",
                               {"10.0.0.1", "172.16.0.4"},
                               "192.168.1.20",
                               {"192.168.1.20", "172.16.0.4", "10.0.0.1"}},
                      RankCase{"DotOneWifiIsNoPrimaryAndNotRepeated",
                               {"192.168.1.1", "10.0.0.7"},
                               "192.168.1.1",
                               {"10.0.0.7", "192.168.1.1"}},
                      RankCase{
                          "WifiAloneWhenNothingCollected", {}, "192.168.1.20", {"192.168.1.20"}},
                      RankCase{"DotOneWifiAloneStillListed", {}, "192.168.1.1", {"192.168.1.1"}},
                      RankCase{"WithoutWifiDotOneGoesLastInOrder",
                               {"10.0.0.1", "172.16.0.4", "192.168.0.1", "10.0.0.11"},
                               std::nullopt,
                               {"172.16.0.4", "10.0.0.11", "10.0.0.1", "192.168.0.1"}},
                      RankCase{"WifiAlsoCollectedIsListedOnce",
                               {"10.0.0.4", "192.168.1.20"},
                               "192.168.1.20",
                               {"192.168.1.20", "10.0.0.4"}},
                      RankCase{"NothingAtAll", {}, std::nullopt, {}}),
    [](const ::testing::TestParamInfo<RankCase>& info) { return std::string(info.param.name); });

struct LocalIpsFixture : ::testing::Test {
  // LocalIpSources takes pointers to both fakes, so they must live through the read. The filter is
  // copied into the callback and stays the same for that read.
  QStringList read(const FixedInterfaces& system, const FixedWifi& wifi, InterfaceFilter filter) {
    return readLocalIps(LocalIpSources{&system, &wifi, [filter] { return filter; }});
  }
};

TEST_F(LocalIpsFixture, LeavesOutIPv6AndListsWifiEvenWhenItsInterfaceIsFiltered) {
  const FixedInterfaces system({kHome, kVpn});
  const FixedWifi wifi(QStringLiteral("192.168.1.20"));
  const QStringList ips =
      read(system, wifi, InterfaceFilter{std::nullopt, QStringList{QStringLiteral("192.*.*.*")}});
  EXPECT_EQ(ips, (QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("10.8.0.2")}));
}

TEST_F(LocalIpsFixture, ReadsTheFilterThatIsCurrentAtEachRead) {
  const FixedInterfaces system({kHome, kVpn});
  const FixedWifi wifi(std::nullopt);
  InterfaceFilter current;
  const LocalIpSources sources{&system, &wifi, [&current] { return current; }};
  EXPECT_EQ(readLocalIps(sources).size(), 2);
  current.networkWhitelist = QStringList{QStringLiteral("10.*.*.*")};
  EXPECT_EQ(readLocalIps(sources), QStringList{QStringLiteral("10.8.0.2")});
}

// The exception stays inside the read: the collected address is still returned, and the log
// carries both the fixed message and the exception's own text.
TEST_F(LocalIpsFixture, FailingWifiLookupIsLoggedAndSkipped) {
  LogCapture log;
  const FixedInterfaces system({kHome});
  const FixedWifi wifi(std::nullopt, /*fails=*/true);
  EXPECT_EQ(read(system, wifi, {}), QStringList{QStringLiteral("192.168.1.20")});
  EXPECT_TRUE(log.contains(QStringLiteral("[NetworkInfo] Failed to get wifi IP")));
  EXPECT_TRUE(log.contains(QStringLiteral("no wireless service")));
}

// Unlike a failed Wi-Fi lookup, this error reaches the caller even with a Wi-Fi address at hand,
// since that address alone would look like a complete result.
TEST_F(LocalIpsFixture, FailingInterfaceListingFailsTheRead) {
  const FixedInterfaces system({}, /*fails=*/true);
  const FixedWifi wifi(QStringLiteral("192.168.1.20"));
  EXPECT_THROW(read(system, wifi, {}), std::runtime_error);
}

TEST_F(LocalIpsFixture, NoAddressGivesEmptyList) {
  const FixedInterfaces system({});
  const FixedWifi wifi(std::nullopt);
  EXPECT_TRUE(read(system, wifi, {}).isEmpty());
}

// The temporary folder plays the kernel's directory with one entry per interface. An interface
// counts as wireless when its entry contains "phy80211" or "wireless", and the tests cover both
// markers.
class LinuxWifi : public ::testing::Test {
 protected:
  void markWireless(const QString& name, const QString& entry) {
    ASSERT_TRUE(QDir(root.path()).mkpath(name + QLatin1Char('/') + entry));
  }
  void addPlain(const QString& name) { ASSERT_TRUE(QDir(root.path()).mkpath(name)); }
  QTemporaryDir root;
};

TEST_F(LinuxWifi, TakesFirstIPv4OfAnInterfaceTheKernelMarksWireless) {
  addPlain(QStringLiteral("eth0"));
  markWireless(QStringLiteral("wlp2s0"), QStringLiteral("phy80211"));
  markWireless(QStringLiteral("wlan1"), QStringLiteral("wireless"));
  // The listing order decides. eth0 has no marker, wlp2s0 is the first wireless interface, its
  // fd00::7 is passed over as IPv6, and wlan1 is then not needed.
  const FixedInterfaces system(
      {{QStringLiteral("eth0"), {QStringLiteral("10.0.0.5")}},
       {QStringLiteral("wlp2s0"), {QStringLiteral("fd00::7"), QStringLiteral("192.168.1.20")}},
       {QStringLiteral("wlan1"), {QStringLiteral("172.16.0.9")}}});
  const LinuxWifiAddressSource wifi(system, root.path());
  EXPECT_EQ(wifi.wifiAddress(), QStringLiteral("192.168.1.20"));
}

TEST_F(LinuxWifi, NoneWithoutWirelessInterfaceAndNeverLooksOutsideTheFolder) {
  addPlain(QStringLiteral("eth0"));
  const FixedInterfaces system({{QStringLiteral("eth0"), {QStringLiteral("10.0.0.5")}},
                                {QStringLiteral("../wlan0"), {QStringLiteral("10.0.0.6")}}});
  markWireless(QStringLiteral("wlan0"), QStringLiteral("wireless"));
  // The folder given is the eth0 entry, from which "../wlan0/wireless" leads to the marker made
  // just above. An interface name used in a path without a check would therefore yield 10.0.0.6.
  const LinuxWifiAddressSource wifi(system, root.path() + QStringLiteral("/eth0"));
  EXPECT_EQ(wifi.wifiAddress(), std::nullopt);
}

}  // namespace
}  // namespace bryndle
