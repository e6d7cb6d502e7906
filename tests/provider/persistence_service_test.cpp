#include <QRegularExpression>
#include <QUuid>

#include <sys/stat.h>

#include "persistence_test_support.h"
#include "provider/persistence_system.h"
#include "provider/security_context.h"
#include "provider/shared_preferences_file.h"
#include "util/native/data_protection_linux.h"

namespace bryndle {
namespace {

using test::SettingsFolderFixture;
using Json = nlohmann::ordered_json;

std::string key(const char* preference) { return std::string(kSettingsKeyPrefix) + preference; }

bool isProtectedText(const Json& value) {
  return value.is_string() && value.get<std::string>().rfind("bryndle-protected:1:", 0) == 0;
}

class PersistenceStartTest : public SettingsFolderFixture {};

TEST_F(PersistenceStartTest, FirstStartCreatesTheNormalFileWithProtectedSecrets) {
  const auto service = open();
  EXPECT_TRUE(service->isFirstAppStart());
  EXPECT_FALSE(service->isPortableMode());
  EXPECT_EQ(service->settingsFilePath(), locations.normalFile());
  EXPECT_TRUE(locations.normalFile().endsWith(QStringLiteral("/config/Skiffra/settings.json")));

  const Json file = readJson(locations.normalFile());
  ASSERT_TRUE(file.is_object());
  EXPECT_EQ(file.at(key("sk_version")), 2);
  EXPECT_EQ(file.at(key("sk_alias")), "Linux-1234");
  EXPECT_EQ(file.at(key("sk_color")), "skiffra");
  EXPECT_TRUE(isProtectedText(file.at(key("sk_show_token"))));
  EXPECT_TRUE(isProtectedText(file.at(key("sk_security_context"))));

  const QString token = service->getShowToken();
  EXPECT_FALSE(QUuid::fromString(token).isNull());
  EXPECT_EQ(token.size(), 36);
  const QByteArray bytes = readFile(locations.normalFile());
  EXPECT_FALSE(bytes.contains(token.toUtf8()));
  EXPECT_FALSE(bytes.contains("PRIVATE KEY"));
  EXPECT_FALSE(bytes.contains('\n'));  // the normal file is written without white space
  EXPECT_EQ(service->getSecurityContext(), test::fakeSecurityContext(QStringLiteral("1")));

  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(locations.normalFile()).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(sendToEntries, 0);
}

TEST_F(PersistenceStartTest, SecondStartReadsTheSameIdentity) {
  auto options = this->options();
  options.generateSecurityContext = nullptr;  // the real identity
  options.protection = std::make_shared<LinuxDataProtection>(dir.path() + QStringLiteral("/keys"));
  StoredSecurityContext first;
  QString token;
  {
    const auto service = PersistenceService::initialize(options);
    first = service->getSecurityContext();
    token = service->getShowToken();
  }
  EXPECT_EQ(first.certificateHash, calculateHashOfCertificate(first.certificate));

  options.protection = std::make_shared<LinuxDataProtection>(dir.path() + QStringLiteral("/keys"));
  const auto again = PersistenceService::initialize(options);
  EXPECT_FALSE(again->isFirstAppStart());
  EXPECT_EQ(again->getSecurityContext(), first);
  EXPECT_EQ(again->getShowToken(), token);
}

// A key file of the wrong size once stopped every start ("Cannot protect sk_show_token").
TEST_F(PersistenceStartTest, DamagedKeyFileGivesANewIdentityAndKeepsTheSettings) {
  auto options = this->options();
  const QString keys = dir.path() + QStringLiteral("/keys");
  options.protection = std::make_shared<LinuxDataProtection>(keys);
  {
    const auto service = PersistenceService::initialize(options);
    test::finishTask(service->setPort(50321));
    EXPECT_TRUE(service->startNotices().isEmpty());
  }
  const QString keyFile = keys + QStringLiteral("/data-protection.key");
  {
    QFile file(keyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a key");
  }
  test::LogCapture log;
  options.protection = std::make_shared<LinuxDataProtection>(keys);
  {
    const auto service = PersistenceService::initialize(options);
    EXPECT_FALSE(service->isFirstAppStart());
    EXPECT_EQ(generatedContexts, 2);
    EXPECT_EQ(service->getSecurityContext(), test::fakeSecurityContext(QStringLiteral("2")));
    EXPECT_FALSE(service->getShowToken().isEmpty());
    EXPECT_EQ(service->getPort(), 50321);
    EXPECT_EQ(service->getAlias(), QStringLiteral("Linux-1234"));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[WARNING] [PersistenceService] The key file is "
                                    "damaged (it has the wrong size")));

    const QStringList keyCopies =
        QDir(keys).entryList({QStringLiteral("data-protection.key.corrupt-*")}, QDir::Files);
    ASSERT_EQ(keyCopies.size(), 1);
    EXPECT_EQ(readFile(QDir(keys).filePath(keyCopies[0])), QByteArray("not a key"));
    const QStringList settingsCopies = corruptCopies(locations.normalFile());
    ASSERT_EQ(settingsCopies.size(), 1);

    ASSERT_EQ(service->startNotices().size(), 1);
    const QString notice = service->startNotices()[0];
    EXPECT_TRUE(notice.contains(QStringLiteral("new identity")));
    EXPECT_TRUE(notice.contains(QDir(keys).filePath(keyCopies[0])));
    EXPECT_TRUE(notice.contains(
        QFileInfo(locations.normalFile()).absoluteDir().filePath(settingsCopies[0])));
  }
  // The next start reads the new identity and has nothing to tell.
  options.protection = std::make_shared<LinuxDataProtection>(keys);
  const auto again = PersistenceService::initialize(options);
  EXPECT_EQ(again->getSecurityContext(), test::fakeSecurityContext(QStringLiteral("2")));
  EXPECT_TRUE(again->startNotices().isEmpty());
  EXPECT_EQ(generatedContexts, 2);
}

TEST_F(PersistenceStartTest, EmptyFileBesideTheProgramMakesItPortable) {
  const QString portable = locations.portableFile();
  writeFile(portable, "");
  const auto service = open();
  EXPECT_TRUE(service->isPortableMode());
  EXPECT_TRUE(service->isFirstAppStart());
  EXPECT_EQ(sendToEntries, 0);
  EXPECT_FALSE(QFile::exists(locations.normalFile()));

  const QByteArray bytes = readFile(portable);
  EXPECT_TRUE(bytes.startsWith("{\n  \"")) << bytes.constData();
  const Json file = readJson(portable);
  for (const char* preference :
       {"sk_version", "sk_show_token", "sk_alias", "sk_security_context", "sk_color"}) {
    EXPECT_TRUE(file.contains(key(preference))) << preference;
  }
}

TEST_F(PersistenceStartTest, PortableFileCountsOnlyOnDesktops) {
  writeFile(locations.portableFile(), "");
  platform = {TargetPlatform::Android, {}};
  const auto service = open();
  EXPECT_FALSE(service->isPortableMode());
  EXPECT_EQ(service->settingsFilePath(), locations.normalFile());
}

TEST_F(PersistenceStartTest, LegacyFileIsMigratedAndItsSecretsProtected) {
  const QString legacy = locations.legacyFile();
  const QString legacySecurity =
      encodeSecurityContext(test::fakeSecurityContext(QStringLiteral("old")));
  writeFile(legacy, settings({{"sk_show_token", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                              {"sk_security_context", legacySecurity.toStdString()},
                              {"sk_alias", "Old Name"},
                              {"sk_port", 53317}}));
  const auto service = open();

  EXPECT_FALSE(service->isFirstAppStart());
  EXPECT_EQ(service->settingsFilePath(), locations.normalFile());
  EXPECT_EQ(sendToEntries, 1);
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(legacy).absolutePath()));
  EXPECT_FALSE(QFileInfo::exists(locations.appDataFolder + QStringLiteral("/org.skiffra")));

  EXPECT_EQ(service->getShowToken(), QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
  EXPECT_EQ(service->getSecurityContext(), test::fakeSecurityContext(QStringLiteral("old")));
  EXPECT_EQ(service->getAlias(), QStringLiteral("Old Name"));
  EXPECT_EQ(service->getPort(), 53317);
  EXPECT_EQ(generatedContexts, 0);

  const Json file = readJson(locations.normalFile());
  EXPECT_EQ(file.at(key("sk_version")), 2);
  EXPECT_TRUE(isProtectedText(file.at(key("sk_show_token"))));
  EXPECT_TRUE(isProtectedText(file.at(key("sk_security_context"))));
}

TEST_F(PersistenceStartTest, MigrationKeepsACopyOfAnExistingNormalFile) {
  writeFile(locations.legacyFile(), settings({{"sk_alias", "Earlier"}}));
  writeFile(locations.normalFile(), settings({{"sk_version", 2}, {"sk_alias", "Newer"}}));
  const QByteArray before = readFile(locations.normalFile());
  const auto service = open();
  EXPECT_EQ(service->getAlias(), QStringLiteral("Earlier"));
  const QStringList copies = corruptCopies(locations.normalFile());
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readFile(QFileInfo(locations.normalFile()).absoluteDir().filePath(copies[0])), before);
}

TEST_F(PersistenceStartTest, ClearSecretsOfTheNormalFileAreProtectedInPlace) {
  writeFile(locations.normalFile(),
            settings({{"sk_version", 2}, {"sk_show_token", "clear-token"}}));
  const auto service = open();
  EXPECT_EQ(service->getShowToken(), QStringLiteral("clear-token"));
  EXPECT_FALSE(readFile(locations.normalFile()).contains("clear-token"));
  EXPECT_TRUE(corruptCopies(locations.normalFile()).isEmpty());
}

TEST_F(PersistenceStartTest, DamagedLegacyFileIsKeptWhenItsFolderGoes) {
  writeFile(locations.legacyFile(), "{broken");
  const auto service = open();
  EXPECT_FALSE(service->isFirstAppStart());
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(locations.legacyFile()).absolutePath()));
  const QStringList kept =
      QFileInfo(locations.normalFile())
          .absoluteDir()
          .entryList({QStringLiteral("shared_preferences.json.corrupt-*")}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(readFile(QFileInfo(locations.normalFile()).absoluteDir().filePath(kept[0])), "{broken");
}

TEST_F(PersistenceStartTest, LegacyParentFolderStaysWhenItHoldsOtherThings) {
  writeFile(locations.legacyFile(), settings({{"sk_alias", "x"}}));
  writeFile(locations.appDataFolder + QStringLiteral("/org.skiffra/other/keep.txt"), "keep");
  open();
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(locations.legacyFile()).absolutePath()));
  EXPECT_EQ(readFile(locations.appDataFolder + QStringLiteral("/org.skiffra/other/keep.txt")),
            "keep");
}

TEST_F(PersistenceStartTest, LegacyFileOfTheCurrentVersionStaysInPlace) {
  writeFile(locations.legacyFile(), settings({{"sk_version", 2}, {"sk_alias", "Kept"}}));
  const auto service = open();
  EXPECT_EQ(service->settingsFilePath(), locations.legacyFile());
  EXPECT_FALSE(QFile::exists(locations.normalFile()));
  EXPECT_EQ(sendToEntries, 0);
  EXPECT_EQ(service->getAlias(), QStringLiteral("Kept"));
  EXPECT_FALSE(service->isFirstAppStart());
}

TEST_F(PersistenceStartTest, VersionOneFileWithoutLegacyFileIsUpdatedInPlace) {
  writeFile(locations.normalFile(), settings({{"sk_version", 1}, {"sk_port", 9000}}));
  const auto service = open();
  EXPECT_FALSE(service->isFirstAppStart());
  EXPECT_EQ(service->getPort(), 9000);
  EXPECT_EQ(readJson(locations.normalFile()).at(key("sk_version")), 2);
}

TEST_F(PersistenceStartTest, UnreadableVersionKeepsTheSettings) {
  writeFile(locations.normalFile(), settings({{"sk_version", "two"}, {"sk_port", 9001}}));
  test::LogCapture log;
  const auto service = open();
  EXPECT_FALSE(service->isFirstAppStart());
  EXPECT_EQ(service->getPort(), 9001);
  EXPECT_EQ(animationQueries, 0);
  EXPECT_TRUE(log.contains(QStringLiteral("version cannot be read")));
}

struct DamagedFile {
  const char* name;
  QByteArray content;
};

class DamagedSettingsFileTest : public SettingsFolderFixture,
                                public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedSettingsFileTest, IsKeptAsideAndAFreshFileStarts) {
  writeFile(locations.normalFile(), GetParam().content);
  test::LogCapture log;
  const auto service = open();
  EXPECT_TRUE(service->isFirstAppStart());
  EXPECT_TRUE(readJson(locations.normalFile()).is_object());
  const QStringList copies = corruptCopies(locations.normalFile());
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readFile(QFileInfo(locations.normalFile()).absoluteDir().filePath(copies[0])),
            GetParam().content);
  EXPECT_TRUE(log.contains(
      QStringLiteral("[WARNING] [PersistenceService] The settings file is not a JSON object")));
  // The user is told once, with the path of the kept file.
  ASSERT_EQ(service->startNotices().size(), 1);
  EXPECT_TRUE(service->startNotices()[0].contains(
      QFileInfo(locations.normalFile()).absoluteDir().filePath(copies[0])));
  EXPECT_TRUE(service->startNotices()[0].contains(QStringLiteral("favourites")));
  EXPECT_TRUE(open()->startNotices().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Contents, DamagedSettingsFileTest,
    ::testing::Values(DamagedFile{"NotJson", "this is not json"},
                      DamagedFile{"List", "[\"bryndle.sk_alias\", 1]"},
                      DamagedFile{"Truncated",
                                  "{\"bryndle.sk_version\":2,\"bryndle.sk_alias\":\"Des"},
                      DamagedFile{"Number", "42"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PersistenceStartTest, WrongTypedValuesReadAsDefaultsAndStayInTheFile) {
  writeFile(locations.normalFile(), settings({{"sk_version", 2},
                                              {"sk_port", "fast"},
                                              {"sk_https", "yes"},
                                              {"sk_network_whitelist", Json::array({1, 2})},
                                              {"sk_alias", 7},
                                              {"sk_timeout", 800},
                                              {"sk_multicast_group", Json()}}));
  test::LogCapture log;
  const auto service = open();
  EXPECT_EQ(service->getPort(), 47258);
  EXPECT_TRUE(service->isHttps());
  EXPECT_FALSE(service->getNetworkWhitelist().has_value());
  EXPECT_EQ(service->getDiscoveryTimeout(), 800);
  EXPECT_EQ(service->getMulticastGroup(), QStringLiteral("224.0.0.167"));
  EXPECT_TRUE(service->getAlias().startsWith(QStringLiteral("Device-")));
  EXPECT_TRUE(log.contains(QStringLiteral("sk_port")));

  const Json file = readJson(locations.normalFile());
  EXPECT_EQ(file.at(key("sk_port")), "fast");
  EXPECT_EQ(file.at(key("sk_alias")), 7);
  EXPECT_TRUE(corruptCopies(locations.normalFile()).isEmpty());
}

// A member nested `levels` deep: lists, or objects under the key "a".
std::string deepMemberText(int levels, bool objects) {
  std::string text;
  text.reserve(std::size_t(levels) * 6 + 2);
  for (int i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
  text += "1";
  for (int i = 0; i < levels; ++i) text += objects ? '}' : ']';
  return text;
}

struct DeepCase {
  const char* name;
  int levels;
  bool objects;
  bool portable;
  bool kept;  // too deep to be read: kept as text, read as absent
};

class DeepSettingsMemberTest : public SettingsFolderFixture,
                               public ::testing::WithParamInterface<DeepCase> {};

// A member this deep once crashed every write after the start (a recursive copy of the
// settings overflowed the stack); it must survive a start, writes and a second start.
TEST_P(DeepSettingsMemberTest, IsKeptInTheFileThroughWritesAndRestarts) {
  const DeepCase& c = GetParam();
  const QString file = c.portable ? locations.portableFile() : locations.normalFile();
  const std::string deep = deepMemberText(c.levels, c.objects);
  writeFile(file, QByteArray::fromStdString("{\"" + key("sk_version") + "\":2,\"" + key("sk_odd") +
                                            "\":" + deep + ",\"" + key("sk_port") + "\":50123}"));
  test::LogCapture log;
  for (int start = 0; start < 2; ++start) {
    const auto service = open();
    EXPECT_EQ(service->isPortableMode(), c.portable);
    EXPECT_FALSE(service->isFirstAppStart());
    EXPECT_EQ(service->getPort(), 50123);
    EXPECT_EQ(service->rawValue("sk_odd").has_value(), !c.kept);
    // What a received file does with quick save on, and a few more writes.
    test::finishTask(service->setReceiveHistory({QStringLiteral("{\"id\":\"%1\"}").arg(start)}));
    test::finishTask(service->setAlias(QStringLiteral("Alias %1").arg(start)));
    test::finishTask(service->setLocale(std::nullopt));
    EXPECT_EQ(service->getAlias(), QStringLiteral("Alias %1").arg(start));

    const QByteArray bytes = readFile(file);
    if (c.kept) {
      EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(deep)));
      EXPECT_TRUE(log.contains(QStringLiteral("Ignoring the unusable settings member")));
    }
    EXPECT_TRUE(bytes.contains(c.portable ? "\n  \"bryndle.sk_alias\": \"Alias"
                                          : "\"bryndle.sk_alias\":\"Alias"));
    EXPECT_TRUE(Json::accept(bytes.constData(), bytes.constData() + bytes.size()));
  }
  EXPECT_TRUE(corruptCopies(file).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Depths, DeepSettingsMemberTest,
    ::testing::Values(DeepCase{"Lists200000", 200000, false, false, true},
                      DeepCase{"Objects200000Portable", 200000, true, true, true},
                      DeepCase{"ListsJustTooDeep", SharedPreferencesFile::kMaxMemberDepth + 1,
                               false, false, true},
                      DeepCase{"ListsAtTheLimit", SharedPreferencesFile::kMaxMemberDepth, false,
                               true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PersistenceStartTest, SecretsOfAnotherUserAreReplacedAfterACopyIsKept) {
  auto other = std::make_shared<test::FakeDataProtection>("someone-else");
  {
    auto options = this->options();
    options.protection = other;
    PersistenceService::initialize(options);
  }
  const QByteArray before = readFile(locations.normalFile());
  test::LogCapture log;
  const auto service = open();
  EXPECT_FALSE(service->isFirstAppStart());
  EXPECT_EQ(generatedContexts, 2);
  EXPECT_EQ(service->getSecurityContext(), test::fakeSecurityContext(QStringLiteral("2")));
  EXPECT_FALSE(service->getShowToken().isEmpty());
  EXPECT_TRUE(log.contains(QStringLiteral("cannot be decrypted")));

  const QStringList copies = corruptCopies(locations.normalFile());
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readFile(QFileInfo(locations.normalFile()).absoluteDir().filePath(copies[0])), before);
}

TEST_F(PersistenceStartTest, ProtectionThatFailsStopsTheStartWithoutWritingSecretsInClear) {
  protection->refuse = true;
  EXPECT_THROW(open(), PersistenceError);
  EXPECT_FALSE(readFile(locations.normalFile()).contains("PRIVATE"));
}

struct ColorCase {
  const char* name;
  std::optional<std::string> stored;
  TargetPlatform platform;
  bool dynamic;
  std::string expected;
};

class ColorModeStartTest : public SettingsFolderFixture,
                           public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorModeStartTest, ColourModeIsFilledWhenMissingOrNotAllowed) {
  const ColorCase& c = GetParam();
  if (c.stored) {
    writeFile(locations.normalFile(), settings({{"sk_version", 2}, {"sk_color", *c.stored}}));
  }
  platform = {c.platform, {}};
  dynamicColors = c.dynamic;
  open();
  EXPECT_EQ(readJson(locations.normalFile()).at(key("sk_color")), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColorModeStartTest,
    ::testing::Values(
        ColorCase{"MissingOnWindows", std::nullopt, TargetPlatform::Windows, false, "skiffra"},
        ColorCase{"SystemWithoutAccentColours", "system", TargetPlatform::Windows, false,
                  "skiffra"},
        ColorCase{"SystemWithAccentColours", "system", TargetPlatform::Windows, true, "system"},
        ColorCase{"UnknownName", "purple", TargetPlatform::Linux, true, "skiffra"},
        ColorCase{"OledKept", "oled", TargetPlatform::Linux, false, "oled"},
        ColorCase{"MissingOnAndroidWithDynamic", std::nullopt, TargetPlatform::Android, true,
                  "system"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PersistenceStartTest, LegacyAutoStartIsTakenOverAndItsKeysRemoved) {
  writeFile(locations.normalFile(), settings({{"sk_version", 2},
                                              {"sk_launch_at_startup", true},
                                              {"sk_auto_start_launch_minimized", true}}));
  open();
  EXPECT_EQ(autoStarts, std::vector<bool>{true});
  const Json file = readJson(locations.normalFile());
  EXPECT_FALSE(file.contains(key("sk_launch_at_startup")));
  EXPECT_FALSE(file.contains(key("sk_auto_start_launch_minimized")));
}

TEST_F(PersistenceStartTest, LegacyAutoStartOffLeavesItsKeys) {
  writeFile(locations.normalFile(), settings({{"sk_version", 2},
                                              {"sk_launch_at_startup", false},
                                              {"sk_auto_start_launch_minimized", true}}));
  open();
  EXPECT_TRUE(autoStarts.empty());
  EXPECT_TRUE(readJson(locations.normalFile()).contains(key("sk_auto_start_launch_minimized")));
}

TEST_F(PersistenceStartTest, DisabledSystemAnimationsAreCopiedOnlyAtTheFirstStart) {
  systemAnimations = false;
  {
    const auto first = open();
    EXPECT_FALSE(first->getEnableAnimations());
  }
  EXPECT_EQ(animationQueries, 1);
  open();
  EXPECT_EQ(animationQueries, 1);
}

class PersistenceGettersTest : public SettingsFolderFixture {};

TEST_F(PersistenceGettersTest, EmptyFileGivesTheDefaults) {
  const auto service = open();
  const SettingsState state = service->readSettingsState();
  EXPECT_EQ(state.port, 47258);
  EXPECT_TRUE(state.https);
  EXPECT_EQ(state.multicastGroup, QStringLiteral("224.0.0.167"));
  EXPECT_EQ(state.discoveryTimeout, 500);
  EXPECT_TRUE(state.saveToHistory);
  EXPECT_EQ(state.sendMode, SendMode::single);
  EXPECT_EQ(state.colorMode, ColorMode::skiffra);
  EXPECT_EQ(state.theme, ThemeMode::light);
  EXPECT_EQ(state.alias, QStringLiteral("Linux-1234"));
  EXPECT_TRUE(state.saveWindowPlacement);
  EXPECT_FALSE(state.locale.has_value());
  EXPECT_FALSE(state.deviceType.has_value());
  EXPECT_FALSE(service->getWindowLastDimensions().has_value());
  EXPECT_TRUE(service->getFavorites().isEmpty());
}

TEST_F(PersistenceGettersTest, StoredNamesAreReadExactly) {
  writeFile(locations.normalFile(), settings({{"sk_version", 2},
                                              {"sk_send_mode", "broadcast"},
                                              {"sk_device_type", "Desktop"},
                                              {"sk_locale", "de"},
                                              {"sk_theme", "dark"},
                                              {"sk_window_offset_x", 1.5},
                                              {"sk_window_offset_y", 2},
                                              {"sk_window_width", 800},
                                              {"sk_stun_servers", "[\"stun:a\",\"stun:b\"]"},
                                              {"sk_signaling_servers", "not a list"}}));
  const auto service = open();
  EXPECT_EQ(service->getSendMode(), SendMode::single);
  EXPECT_FALSE(service->getDeviceType().has_value());
  EXPECT_FALSE(service->getLocale().has_value());
  EXPECT_EQ(service->getTheme(), ThemeMode::dark);
  EXPECT_EQ(service->readSettingsState().theme, ThemeMode::light);
  EXPECT_FALSE(service->getWindowLastDimensions().has_value());
  EXPECT_EQ(service->getStunServers(),
            QStringList({QStringLiteral("stun:a"), QStringLiteral("stun:b")}));
  EXPECT_FALSE(service->getSignalingServers().has_value());
}

TEST_F(PersistenceGettersTest, WaylandNeverRestoresTheWindowPlacement) {
  writeFile(locations.normalFile(),
            settings({{"sk_version", 2}, {"sk_save_window_placement", true}}));
  platform = {TargetPlatform::Linux, QStringLiteral("wayland")};
  EXPECT_FALSE(open()->getSaveWindowPlacement());
}

TEST_F(PersistenceGettersTest, SettersWriteTheFileAndKeepTheOldValueWhenWritingFails) {
  const auto service = open();
  test::finishTask(service->setPort(50000));
  test::finishTask(service->setLocale(QStringLiteral("en")));
  test::finishTask(service->setWindowOffsetX(10));
  test::finishTask(service->setWindowOffsetY(20));
  test::finishTask(service->setWindowWidth(900));
  test::finishTask(service->setWindowHeight(600));
  EXPECT_EQ(readJson(locations.normalFile()).at(key("sk_port")), 50000);
  EXPECT_EQ(service->getLocale(), QStringLiteral("en"));
  EXPECT_EQ(service->getWindowLastDimensions(), (WindowDimensions{10, 20, 900, 600}));
  test::finishTask(service->setLocale(std::nullopt));
  EXPECT_FALSE(readJson(locations.normalFile()).contains(key("sk_locale")));

  // A file where the settings folder was makes every write fail.
  const QString folder = QFileInfo(locations.normalFile()).absolutePath();
  ASSERT_TRUE(QDir(folder).removeRecursively());
  writeFile(folder, "blocker");
  EXPECT_THROW(test::finishTask(service->setPort(1)), PersistenceError);
  EXPECT_EQ(service->getPort(), 50000);
}

}  // namespace
}  // namespace bryndle

namespace bryndle {
namespace {

// Points the user's folders at a temporary folder while it lives.
class ScopedHome {
 public:
  explicit ScopedHome(const QString& home)
      : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
  }
  ~ScopedHome() {
    qputenv("HOME", oldHome_);
    if (oldConfig_.isEmpty())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", oldConfig_);
  }

 private:
  QByteArray oldHome_;
  QByteArray oldConfig_;
};

TEST(SystemPersistenceTest, UsesTheXdgConfigFolderAndTheRealProtection) {
  QTemporaryDir home;
  const ScopedHome scope(home.path());
  const SettingsLocations locations = SettingsLocations::system();
  EXPECT_EQ(locations.appDataFolder, home.path() + QStringLiteral("/.config"));
  EXPECT_EQ(locations.normalFile(), home.path() + QStringLiteral("/.config/Skiffra/settings.json"));

  auto options = systemPersistenceOptions(false);
  options.locations.executableFolder = home.path() + QStringLiteral("/program");
  options.platform = {TargetPlatform::Linux, QStringLiteral("x11")};
  options.generateSecurityContext = [] { return test::fakeSecurityContext(QStringLiteral("sys")); };
  QString token;
  {
    const auto first = PersistenceService::initialize(options);
    EXPECT_TRUE(first->isFirstAppStart());
    token = first->getShowToken();
  }
  EXPECT_TRUE(
      QFileInfo::exists(home.path() + QStringLiteral("/.config/Skiffra/keys/data-protection.key")));
  const auto second = PersistenceService::initialize(options);
  EXPECT_FALSE(second->isFirstAppStart());
  EXPECT_EQ(second->getShowToken(), token);
  EXPECT_EQ(second->getSecurityContext(), test::fakeSecurityContext(QStringLiteral("sys")));
}

}  // namespace
}  // namespace bryndle
