#include <QRegularExpression>

#include <functional>
#include <tuple>

#include "core/record_text.h"
#include "persistence_test_support.h"
#include "provider/alias.h"
#include "provider/device_info_service.h"
#include "provider/in_app_review_service.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/security_service.h"
#include "provider/settings_service.h"

namespace bryndle {
namespace {

using test::finishTask;

class SettingsServiceTest : public test::SettingsFolderFixture {
 protected:
  void SetUp() override { persistence = open(); }
  std::unique_ptr<PersistenceService> persistence;
};

TEST_F(SettingsServiceTest, InitialStateComesFromTheStoreWithALightTheme) {
  finishTask(persistence->setTheme(ThemeMode::dark));
  SettingsService settings(*persistence);
  EXPECT_EQ(settings.state(), persistence->readSettingsState());
  EXPECT_EQ(settings.state().theme, ThemeMode::light);
  EXPECT_EQ(settings.state().showToken, persistence->getShowToken());
}

TEST(SettingsStateTextTest, TextFormListsEveryFieldButHidesSecrets) {
  SettingsState state;
  state.showToken = QStringLiteral("secret-token");
  state.receivePin = QStringLiteral("9876");
  state.alias = QStringLiteral("Desk");
  const QString text = toText(state);
  EXPECT_TRUE(text.startsWith(QStringLiteral("SettingsState(showToken: ")));
  EXPECT_FALSE(text.contains(QStringLiteral("secret-token")));
  EXPECT_FALSE(text.contains(QStringLiteral("9876")));
  EXPECT_TRUE(text.contains(QStringLiteral("alias: Desk")));
  EXPECT_TRUE(text.contains(QStringLiteral("colorMode: ColorMode.system")));
  EXPECT_TRUE(text.contains(QStringLiteral("advancedSettings: false)")));
}

TEST_F(SettingsServiceTest, SettersWriteFirstThenReplaceTheState) {
  SettingsService settings(*persistence);
  int changes = 0;
  QObject context;
  settings.watch(&context, [&](const SettingsState&) { ++changes; });

  finishTask(settings.setAlias(QStringLiteral("Desk")));
  finishTask(settings.setPort(50001));
  finishTask(settings.setHttps(false));
  finishTask(settings.setTheme(ThemeMode::dark));
  finishTask(settings.setColorMode(ColorMode::oled));
  finishTask(settings.setLocale(QStringLiteral("en")));
  EXPECT_EQ(changes, 6);
  EXPECT_EQ(settings.state().alias, QStringLiteral("Desk"));
  EXPECT_EQ(settings.state().port, 50001);
  EXPECT_FALSE(settings.state().https);
  EXPECT_EQ(settings.state().theme, ThemeMode::dark);
  EXPECT_EQ(settings.state().colorMode, ColorMode::oled);
  EXPECT_EQ(settings.state().locale, QStringLiteral("en"));

  EXPECT_EQ(persistence->getAlias(), QStringLiteral("Desk"));
  EXPECT_EQ(persistence->getPort(), 50001);
  EXPECT_EQ(persistence->getColorMode(), ColorMode::oled);
  EXPECT_EQ(persistence->getTheme(), ThemeMode::dark);
}

TEST_F(SettingsServiceTest, FailedWriteLeavesTheStateUnchanged) {
  SettingsService settings(*persistence);
  const QString folder = QFileInfo(locations.normalFile()).absolutePath();
  ASSERT_TRUE(QDir(folder).removeRecursively());
  writeFile(folder, "blocker");
  const SettingsState before = settings.state();
  EXPECT_THROW(finishTask(settings.setAlias(QStringLiteral("Never"))), PersistenceError);
  EXPECT_EQ(settings.state(), before);
}

// Each setter writes one member in the form its getter and older files read: texts, numbers of
// their own kind (a real stays a real), enumeration values by name, lists of texts.
TEST_F(SettingsServiceTest, EverySetterStoresItsMemberInItsStoredForm) {
  using Setter = std::function<QCoro::Task<void>(PersistenceService&)>;
  const std::tuple<const char*, Setter, const char*> cases[] = {
      {"sk_alias", [](PersistenceService& p) { return p.setAlias(QStringLiteral("Desk")); },
       R"("Desk")"},
      {"sk_port", [](PersistenceService& p) { return p.setPort(50001); }, "50001"},
      {"sk_https", [](PersistenceService& p) { return p.setHttps(false); }, "false"},
      {"sk_theme", [](PersistenceService& p) { return p.setTheme(ThemeMode::dark); }, R"("dark")"},
      {"sk_color", [](PersistenceService& p) { return p.setColorMode(ColorMode::oled); },
       R"("oled")"},
      {"sk_locale", [](PersistenceService& p) { return p.setLocale(QStringLiteral("de")); },
       R"("de")"},
      {"sk_favorites",
       [](PersistenceService& p) {
         return p.setFavorites({QStringLiteral("{}"), QStringLiteral("x")});
       },
       R"(["{}","x"])"},
      {"sk_receive_history",
       [](PersistenceService& p) { return p.setReceiveHistory({QStringLiteral("h")}); },
       R"(["h"])"},
      {"sk_window_offset_x", [](PersistenceService& p) { return p.setWindowOffsetX(10); }, "10.0"},
      {"sk_window_offset_y", [](PersistenceService& p) { return p.setWindowOffsetY(-2.5); },
       "-2.5"},
      {"sk_window_width", [](PersistenceService& p) { return p.setWindowWidth(900); }, "900.0"},
      {"sk_window_height", [](PersistenceService& p) { return p.setWindowHeight(600); }, "600.0"},
      {"last_review_request_timestamp",
       [](PersistenceService& p) { return p.setLastReviewRequestTimestamp(1700000000123); },
       "1700000000123"},
  };
  for (const auto& [key, set, stored] : cases) {
    finishTask(set(*persistence));
    const auto file = readJson(locations.normalFile());
    const std::string member = std::string(kSettingsKeyPrefix) + key;
    ASSERT_TRUE(file.contains(member)) << key;
    EXPECT_EQ(file.at(member).dump(), stored) << key;
  }
  finishTask(persistence->setLocale(std::nullopt));
  EXPECT_FALSE(
      readJson(locations.normalFile()).contains(std::string(kSettingsKeyPrefix) + "sk_locale"));
}

TEST_F(SettingsServiceTest, OnlyDiscoverySettingsReachTheWorkers) {
  SettingsService settings(*persistence);
  SyncState published;
  published.multicastGroup = settings.state().multicastGroup;
  published.discoveryTimeout = settings.state().discoveryTimeout;
  IsolateController controller(published);
  connectSettingsToWorkers(settings, controller);
  int publications = 0;
  QObject context;
  controller.watch(&context, [&](const ParentIsolateState&) { ++publications; });

  finishTask(settings.setAlias(QStringLiteral("Only the alias")));
  EXPECT_EQ(publications, 0);

  SettingsState next = settings.state();
  next.multicastGroup = QStringLiteral("224.0.0.200");
  settings.setState(next);
  EXPECT_EQ(publications, 1);
  EXPECT_EQ(controller.state().syncState.multicastGroup, QStringLiteral("224.0.0.200"));

  next.networkWhitelist = std::vector<QString>{};
  settings.setState(next);
  EXPECT_EQ(publications, 2);  // an empty list is not the same as no list
}

TEST_F(SettingsServiceTest, SecurityServiceHoldsTheStoredIdentity) {
  SecurityService security(*persistence);
  EXPECT_EQ(security.state(), persistence->getSecurityContext());

  IsolateController controller(SyncState{});
  connectSecurityToWorkers(security, controller);
  const StoredSecurityContext replaced = test::fakeSecurityContext(QStringLiteral("new"));
  security.setState(replaced);
  EXPECT_EQ(controller.state().syncState.securityContext, replaced);
}

TEST_F(SettingsServiceTest, DeviceInfoTakesTheSettingsOverThePlatform) {
  SettingsService settings(*persistence);
  DeviceInfoService deviceInfo({DeviceType::desktop, QStringLiteral("Linux")}, settings);
  EXPECT_EQ(deviceInfo.state(), (DeviceInfoResult{DeviceType::desktop, QStringLiteral("Linux")}));

  IsolateController controller(SyncState{});
  connectDeviceInfoToWorkers(deviceInfo, controller);
  int recomputations = 0;
  QObject context;
  deviceInfo.watch(&context, [&](const DeviceInfoResult&) { ++recomputations; });

  finishTask(settings.setAlias(QStringLiteral("unrelated")));
  EXPECT_EQ(recomputations, 0);

  SettingsState next = settings.state();
  next.deviceModel = QStringLiteral("Workstation");
  next.deviceType = DeviceType::server;
  settings.setState(next);
  EXPECT_EQ(recomputations, 1);
  const DeviceInfoResult expected{DeviceType::server, QStringLiteral("Workstation")};
  EXPECT_EQ(deviceInfo.state(), expected);
  EXPECT_EQ(controller.state().syncState.deviceInfo, expected);
}

TEST(ThisDeviceTest, StoppedServerGivesPlaceholders) {
  const Device device =
      thisDevice(NetworkState{}, std::nullopt, {DeviceType::desktop, QStringLiteral("Linux")},
                 QStringLiteral("ABC"));
  EXPECT_EQ(device.ip, QStringLiteral("-"));
  EXPECT_EQ(device.port, -1);
  EXPECT_TRUE(device.https);
  EXPECT_EQ(device.alias, QStringLiteral("-"));
  EXPECT_EQ(device.version, QStringLiteral("2.1"));
  EXPECT_EQ(device.fingerprint, QStringLiteral("ABC"));
  EXPECT_FALSE(device.download);
  EXPECT_FALSE(device.signalingId.has_value());
}

TEST(ThisDeviceTest, RunningServerGivesItsValues) {
  ServerState server;
  server.alias = QStringLiteral("Desk");
  server.port = 53317;
  server.https = false;
  server.webSendState = WebSendState{};
  const Device device =
      thisDevice(NetworkState{{QStringLiteral("192.168.1.5"), QStringLiteral("10.0.0.2")}, true},
                 server, {DeviceType::server, std::nullopt}, QStringLiteral("F"));
  EXPECT_EQ(device.ip, QStringLiteral("192.168.1.5"));
  EXPECT_EQ(device.port, 53317);
  EXPECT_FALSE(device.https);
  EXPECT_EQ(device.alias, QStringLiteral("Desk"));
  EXPECT_EQ(device.deviceType, DeviceType::server);
  EXPECT_TRUE(device.download);
}

struct AliasCase {
  const char* name;
  std::optional<QString> model;
  QString expected;
};

class AliasTest : public ::testing::TestWithParam<AliasCase> {};

TEST_P(AliasTest, AliasFollowsTheModel) {
  EXPECT_EQ(aliasForModel(GetParam().model, 4321), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Models, AliasTest,
    ::testing::Values(AliasCase{"Windows", QStringLiteral("Windows"),
                                QStringLiteral("Windows-4321")},
                      AliasCase{"LongSamsung", QStringLiteral("Samsung Galaxy S23 Ultra Max"),
                                QStringLiteral("Galaxy S23 Ultra Max-4321")},
                      AliasCase{"LongWithoutBrand", QStringLiteral("  Framework Laptop 13 Gen "),
                                QStringLiteral("Framework -4321")},
                      AliasCase{"TidiedWhiteSpace", QStringLiteral("  Think \t  Pad  "),
                                QStringLiteral("Think Pad-4321")},
                      AliasCase{"EmptyModel", QString(), QStringLiteral("Device-4321")},
                      AliasCase{"NoModel", std::nullopt, QStringLiteral("Device-4321")},
                      AliasCase{"BrandOnly", QStringLiteral("Samsung                 "),
                                QStringLiteral("Samsung-4321")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AliasNumberTest, GeneratedAliasesCarryAFourDigitNumber) {
  const QRegularExpression shape(QStringLiteral("\\ALinux-[1-9][0-9]{3}\\z"));
  for (int i = 0; i < 50; ++i) {
    QString alias;
    auto task = [](QString* out) -> QCoro::Task<void> {
      *out = co_await generateRandomAlias([] {
        return DeviceInfoResult{DeviceType::desktop, QStringLiteral("Linux")};
      });
    }(&alias);
    test::processEventsUntil([&] { return !alias.isEmpty(); });
    EXPECT_TRUE(shape.match(alias).hasMatch()) << alias.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\ADevice-[1-9][0-9]{3}\\z"))
                    .match(generateFallbackAlias())
                    .hasMatch());
  }
}

class FakeReviewFacility : public ReviewFacility {
 public:
  QCoro::Task<bool> isAvailable() override { co_return available; }
  QCoro::Task<void> requestReview() override {
    ++requests;
    co_return;
  }
  bool available = true;
  int requests = 0;
};

TEST_F(SettingsServiceTest, ReviewIsAskedAtMostOncePerDay) {
  constexpr qint64 hour = 60LL * 60 * 1000;
  qint64 now = 1'000'000'000'000;
  FakeReviewFacility facility;
  InAppReviewService review(*persistence, &facility, [&] { return now; });
  bool answer = false;
  auto ask = [&] {
    auto task = [](InAppReviewService* service, bool* out) -> QCoro::Task<void> {
      *out = co_await service->requestReviewIfNeeded();
    }(&review, &answer);
  };

  ask();  // nothing stored: the first request is made
  EXPECT_TRUE(answer);
  EXPECT_EQ(persistence->getLastReviewRequestTimestamp(), now);
  now += 23 * hour;
  ask();
  EXPECT_FALSE(answer);
  now += hour;
  ask();
  EXPECT_TRUE(answer);
  EXPECT_EQ(facility.requests, 2);

  facility.available = false;
  now += 25 * hour;
  ask();
  EXPECT_FALSE(answer);
  EXPECT_EQ(facility.requests, 2);
}

}  // namespace
}  // namespace bryndle
