#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <random>

#include "common/util/network_interfaces.h"
#include "core/answer_channel.h"
#include "pages/settings_dialogs.h"
#include "pages/settings_tab.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/network/local_ip_service.h"
#include "provider/network/wifi_address.h"
#include "provider/persistence_test_support.h"
#include "provider/settings_service.h"
#include "receive/receive_test_support.h"
#include "support/screen_fixture.h"
#include "util/shell_entries.h"

namespace bryndle {
namespace {

using namespace bryndle::test;

// Records every call and answers as told; the entries change only on a true answer.
class FakeShellEntries final : public ShellEntries {
 public:
  QCoro::Task<bool> enableAutoStart(bool startHidden) override {
    calls << (startHidden ? QStringLiteral("enableAutoStart(hidden)")
                          : QStringLiteral("enableAutoStart"));
    if (answer) {
      autoStart = true;
      hidden = startHidden;
    }
    co_return answer;
  }
  QCoro::Task<bool> disableAutoStart() override {
    calls << QStringLiteral("disableAutoStart");
    if (answer) autoStart = hidden = false;
    co_return answer;
  }
  QCoro::Task<bool> isAutoStartEnabled() override { co_return autoStart; }
  QCoro::Task<bool> isAutoStartHidden() override { co_return hidden; }
  QCoro::Task<bool> enableContextMenu() override {
    calls << QStringLiteral("enableContextMenu");
    if (answer) contextMenu = true;
    co_return answer;
  }
  QCoro::Task<bool> disableContextMenu() override {
    calls << QStringLiteral("disableContextMenu");
    if (answer) contextMenu = false;
    co_return answer;
  }
  QCoro::Task<bool> isContextMenuEnabled() override { co_return contextMenu; }

  bool autoStart = false;
  bool hidden = false;
  bool contextMenu = false;
  bool answer = true;
  QStringList calls;
};

// One interface whose reads are counted.
class CountingInterfaces final : public NetworkInterfaceLister {
 public:
  QList<NetworkInterface> list() const override {
    ++reads;
    return {NetworkInterface{QStringLiteral("eth0"), {QStringLiteral("192.168.7.20")}}};
  }
  mutable int reads = 0;
};

class NoWifiAddress final : public WifiAddressSource {
 public:
  std::optional<QString> wifiAddress() const override { return std::nullopt; }
};

// A port nothing listens on, below the kernel's range for the local ports of connections
// (32768 and up), so that the connections of the tests running beside this one cannot take it
// before the server binds it.
int unusedPort() {
  static std::mt19937 pick(
      static_cast<std::mt19937::result_type>(QCoreApplication::applicationPid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int port = 20000 + static_cast<int>(pick() % 12000);
    QTcpServer probe;
    if (probe.listen(QHostAddress::AnyIPv4, static_cast<quint16>(port))) return port;
  }
  ADD_FAILURE() << "no free port between 20000 and 32000";
  return 0;
}

// Whether a connection to the port on this machine is accepted (bounded wait).
bool accepts(int port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
  bool ended = false;
  bool connected = false;
  QObject::connect(&socket, &QTcpSocket::connected, [&] { connected = ended = true; });
  QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { ended = true; });
  processEventsUntil([&] { return ended; }, kWaitMs);
  return connected;
}

// The settings screen over a real settings store and a real server, with fake plug-ins and
// fake shell entries.
class SettingsTabTest : public SettingsFolderFixture {
 protected:
  void SetUp() override {
    fixture.context->persistence = open();
    fixture.context->settings = std::make_unique<SettingsService>(*fixture.context->persistence);
    fixture.context->shellEntries = shell;
    SettingsService* settings = fixture.context->settings.get();
    ServerService::Dependencies dependencies = testServerDependencies(progress, selection, saver);
    dependencies.startSettings = [settings] {
      const SettingsState& state = settings->state();
      return ServerStartSettings{state.alias, state.https, serverPortFromSettings(state.port)};
    };
    dependencies.generateAlias = [] { return QStringLiteral("Generated Alias"); };
    fixture.context->server = std::make_unique<ServerService>(std::move(dependencies));
  }
  void TearDown() override {
    window.reset();
    fixture.window.reset();
    fixture.context->server.reset();
  }

  // The screen in a window of its own; `options` as the screen takes them.
  NewSettingsTab* showTab(NewSettingsTab::Options options = {}) {
    window = std::make_unique<QMainWindow>();
    tab = new NewSettingsTab(*fixture.context, std::move(options));
    window->setCentralWidget(tab);
    window->resize(500, 700);
    window->show();
    EXPECT_TRUE(processEventsUntil([&] { return tab->controller()->initialReadDone(); }, kWaitMs));
    return tab;
  }

  template <class T = QWidget>
  T* inTab(const char* name) const {
    return tab->findChild<T*>(QString::fromLatin1(name));
  }
  SettingsListTile* tile(const char* name) const { return inTab<SettingsListTile>(name); }
  QString subtitle(const char* name) const { return tile(name)->subtitleLabel()->text(); }

  // The widget of the route on top, after it was opened.
  QWidget* topDialog(const char* name) {
    ScreenRoute* top = fixture.navigator().top();
    EXPECT_EQ(top->name(), QString::fromLatin1(name));
    return top->widget();
  }
  template <class T = QPushButton>
  T* inTop(const char* name) {
    return fixture.navigator().top()->widget()->findChild<T*>(QString::fromLatin1(name));
  }

  void setStoredPort(int port) { finishTask(fixture.context->settings->setPort(port)); }

  ScreenFixture fixture;
  std::shared_ptr<FakeShellEntries> shell = std::make_shared<FakeShellEntries>();
  std::unique_ptr<QMainWindow> window;
  NewSettingsTab* tab = nullptr;
  ProgressNotifier progress;
  SelectedReceivingFilesNotifier selection;
  FileSaver saver;
};

TEST_F(SettingsTabTest, TheThreeCardsShowTheirRowsInOrderWithTheStoredValues) {
  finishTask(fixture.context->settings->setAlias(QStringLiteral("Desk <b>one</b>")));
  setStoredPort(53317);
  showTab();
  const std::pair<const char*, QStringList> cards[] = {
      {"networkSettingsCard", {"Server", "Device Alias", "Port", "HTTPS Encryption"}},
      {"privacyAndTermsCard", {"Privacy Policy", "Terms of Service"}},
  };
  for (const auto& [card, titles] : cards) {
    QStringList shown;
    for (auto* row : inTab(card)->findChildren<SettingsListTile*>())
      shown << row->titleLabel()->text();
    EXPECT_EQ(shown, titles) << card;
  }
  EXPECT_EQ(subtitle("serverTile"), QStringLiteral("Offline"));
  EXPECT_EQ(subtitle("aliasTile"), QStringLiteral("Desk <b>one</b>"));
  EXPECT_EQ(tile("aliasTile")->subtitleLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(subtitle("portTile"), QStringLiteral("53317"));
  EXPECT_EQ(subtitle("httpsTile"), QStringLiteral("Enabled"));
  EXPECT_TRUE(inTab<SettingsSwitch>("httpsSwitch")->isChecked());
  EXPECT_TRUE(tile("privacyPolicyTile")->subtitleLabel()->isHidden());
  EXPECT_EQ(inTab<QLabel>("appLogo")->size(), QSize(80, 80));
}

TEST_F(SettingsTabTest, TheVersionLineShowsTheFallbackUntilTheVersionIsKnownAndWhenReadingFails) {
  const struct {
    bool fails;
    const char* shownAfter;
  } cases[] = {{false, "Version 2.4.0 (77)"}, {true, "Version 1.0.32.20"}};
  for (const auto& c : cases) {
    AnswerChannel<bool> release;
    NewSettingsTab::Options options;
    const bool fails = c.fails;
    options.version = [release, fails]() mutable -> QCoro::Task<QString> {
      co_await release.wait();
      if (fails) throw std::runtime_error("no package information");
      co_return QStringLiteral("2.4.0 (77)");
    };
    showTab(std::move(options));
    EXPECT_EQ(inTab<QLabel>("versionText")->text(), QStringLiteral("Version 1.0.32.20"));
    release.resolve(true);
    drainEvents();
    EXPECT_EQ(inTab<QLabel>("versionText")->text(), QString::fromLatin1(c.shownAfter)) << c.fails;
  }
}

TEST_F(SettingsTabTest, SubtitlesFollowTheStoredSettingsAndTheServerRowFollowsTheServer) {
  setStoredPort(unusedPort());
  showTab();
  ASSERT_TRUE(fixture.context->server->startServerFromSettings());
  EXPECT_EQ(subtitle("serverTile"), QStringLiteral("Online"));
  const int running = fixture.context->server->state()->port;
  // A change of the settings shows at once, although the server keeps its values until it
  // is started again.
  finishTask(fixture.context->settings->setAlias(QStringLiteral("Renamed")));
  setStoredPort(40001);
  EXPECT_EQ(subtitle("aliasTile"), QStringLiteral("Renamed"));
  EXPECT_EQ(subtitle("portTile"), QStringLiteral("40001"));
  EXPECT_EQ(fixture.context->server->state()->port, running);
  fixture.context->server->stopServer();
  EXPECT_EQ(subtitle("serverTile"), QStringLiteral("Offline"));
}

TEST_F(SettingsTabTest, TheServerControlDialogOffersTheButtonsOfTheStateItOpenedIn) {
  setStoredPort(unusedPort());
  showTab();
  const struct {
    bool running;
    const char* status;
    const char* firstButton;
    const char* firstText;
    bool stopEnabled;
  } cases[] = {
      {false, "Status: Offline", "startServerButton", "Start", false},
      {true, "Status: Online", "restartServerButton", "Restart", true},
  };
  for (const auto& c : cases) {
    if (c.running) {
      ASSERT_TRUE(fixture.context->server->startServerFromSettings());
    }
    QTest::mouseClick(tile("serverTile"), Qt::LeftButton);
    topDialog("serverControlDialog");
    EXPECT_EQ(inTop<QLabel>("serverStatus")->text(), QString::fromLatin1(c.status));
    ASSERT_NE(inTop(c.firstButton), nullptr) << c.firstButton;
    EXPECT_EQ(inTop(c.firstButton)->text(), QString::fromLatin1(c.firstText));
    EXPECT_TRUE(inTop(c.firstButton)->isEnabled());
    EXPECT_EQ(inTop("stopServerButton")->isEnabled(), c.stopEnabled);
    // The dialog keeps the state of the moment it opened.
    if (c.running) {
      fixture.context->server->stopServer();
    } else {
      ASSERT_TRUE(fixture.context->server->startServerFromSettings());
    }
    EXPECT_EQ(inTop<QLabel>("serverStatus")->text(), QString::fromLatin1(c.status));
    inTop("closeButton")->click();
    EXPECT_FALSE(fixture.routeNames().contains(QStringLiteral("serverControlDialog")));
    fixture.context->server->stopServer();
  }
}

TEST_F(SettingsTabTest, StartAndStopCloseTheDialogAtOnceAndChangeTheServer) {
  const int port = unusedPort();
  setStoredPort(port);
  showTab();
  QTest::mouseClick(tile("serverTile"), Qt::LeftButton);
  inTop("startServerButton")->click();
  EXPECT_FALSE(fixture.routeNames().contains(QStringLiteral("serverControlDialog")));
  ASSERT_TRUE(fixture.context->server->state());
  EXPECT_EQ(fixture.context->server->state()->port, port);
  EXPECT_TRUE(accepts(port));
  EXPECT_EQ(subtitle("serverTile"), QStringLiteral("Online"));

  QTest::mouseClick(tile("serverTile"), Qt::LeftButton);
  inTop("stopServerButton")->click();
  EXPECT_FALSE(fixture.routeNames().contains(QStringLiteral("serverControlDialog")));
  EXPECT_FALSE(fixture.context->server->state());
  EXPECT_FALSE(accepts(port));
  EXPECT_TRUE(fixture.snackbars.isEmpty());
}

TEST_F(SettingsTabTest, RestartMovesTheServerTheMulticastListenerAndRereadsTheAddresses) {
  // A multicast worker that answers a restart of its listener with the port it then uses.
  IsolateHandlers handlers;
  handlers.multicastDiscovery = [](IsolateContainer& container, MulticastDiscoveryMessage task,
                                   SendPort<MulticastDiscoveryResult> send) -> QCoro::Task<void> {
    if (std::holds_alternative<MulticastRestartListenerTask>(task)) {
      Device device;
      device.port = container.syncState().port;
      send.send(device);
    }
    co_return;
  };
  // The upload workers take one set-up task and nothing else here.
  handlers.httpUpload = [](IsolateContainer&, HttpUploadMessage,
                           SendPort<HttpUploadResult>) -> QCoro::Task<void> { co_return; };
  fixture.context->isolates = std::make_unique<IsolateController>(SyncState{});
  IsolateController& isolates = *fixture.context->isolates;
  finishTask(isolates.setUpIsolates({}, handlers));
  ServerService& server = *fixture.context->server;
  QObject::connect(&server, &ServiceBase::changed, &isolates, [&] {
    const SettingsState& settings = fixture.context->settings->state();
    isolates.publishServerState(server.state(), settings.alias, settings.port, settings.https);
  });
  CountingInterfaces interfaces;
  NoWifiAddress wifi;
  fixture.context->localIp = std::make_unique<LocalIpService>(
      LocalIpSources{.interfaces = &interfaces, .wifi = &wifi, .currentFilter = {}}, nullptr);
  std::vector<int> heardPorts;
  auto heard = isolates.state().multicastDiscovery->results.listen(
      [&](const Device& device) { heardPorts.push_back(device.port); });

  const int oldPort = unusedPort();
  setStoredPort(oldPort);
  showTab();
  ASSERT_TRUE(server.startServerFromSettings());
  ASSERT_TRUE(processEventsUntil([&] { return interfaces.reads == 1; }, kWaitMs));
  const int newPort = unusedPort();
  setStoredPort(newPort);

  QTest::mouseClick(tile("serverTile"), Qt::LeftButton);
  inTop("restartServerButton")->click();
  EXPECT_FALSE(fixture.routeNames().contains(QStringLiteral("serverControlDialog")));
  ASSERT_TRUE(processEventsUntil([&] { return !heardPorts.empty(); }, kWaitMs));
  EXPECT_EQ(heardPorts, std::vector<int>{newPort});
  EXPECT_EQ(server.state()->port, newPort);
  EXPECT_TRUE(accepts(newPort));
  EXPECT_FALSE(accepts(oldPort));
  EXPECT_TRUE(processEventsUntil([&] { return interfaces.reads == 2; }, kWaitMs));
  EXPECT_EQ(tab->controller()->state().portController->text(), QString::number(newPort));
  heard.cancel();
  fixture.context->localIp.reset();
  fixture.context->isolates.reset();
}

TEST_F(SettingsTabTest, RestartKeepsWhatTheServerReallyUsesInTheSettings) {
  // A blank alias starts the server under a generated one, which then shows in the field and
  // is stored.
  showTab();
  const int port = unusedPort();
  finishTask(fixture.context->settings->setAlias(QStringLiteral("   ")));
  setStoredPort(port);
  ASSERT_TRUE(fixture.context->server->startServer(QStringLiteral("Before"), false, 0));
  QTest::mouseClick(tile("serverTile"), Qt::LeftButton);
  inTop("restartServerButton")->click();
  ASSERT_TRUE(fixture.context->server->state());
  EXPECT_EQ(fixture.context->server->state()->alias, QStringLiteral("Generated Alias"));
  EXPECT_EQ(fixture.context->server->state()->port, port);
  EXPECT_TRUE(processEventsUntil(
      [&] { return fixture.context->settings->state().alias == QStringLiteral("Generated Alias"); },
      kWaitMs));
  EXPECT_EQ(fixture.context->persistence->getAlias(), QStringLiteral("Generated Alias"));
  EXPECT_EQ(tab->controller()->state().aliasController->text(), QStringLiteral("Generated Alias"));
  EXPECT_EQ(fixture.context->persistence->getPort(), port);
}

// "Start" too leaves the settings showing what the server serves, not what it could not use.
TEST_F(SettingsTabTest, StartKeepsWhatTheServerReallyUsesInTheSettings) {
  showTab();
  const int port = unusedPort();
  finishTask(fixture.context->settings->setAlias(QStringLiteral("   ")));
  setStoredPort(port);
  QTest::mouseClick(tile("serverTile"), Qt::LeftButton);
  inTop("startServerButton")->click();
  ASSERT_TRUE(fixture.context->server->state());
  EXPECT_EQ(fixture.context->server->state()->alias, QStringLiteral("Generated Alias"));
  EXPECT_TRUE(processEventsUntil(
      [&] { return fixture.context->settings->state().alias == QStringLiteral("Generated Alias"); },
      kWaitMs));
  EXPECT_EQ(fixture.context->persistence->getAlias(), QStringLiteral("Generated Alias"));
  EXPECT_EQ(subtitle("aliasTile"), QStringLiteral("Generated Alias"));
  EXPECT_EQ(tab->controller()->state().aliasController->text(), QStringLiteral("Generated Alias"));
  EXPECT_EQ(fixture.context->persistence->getPort(), port);
  EXPECT_EQ(tab->controller()->state().portController->text(), QString::number(port));
}

TEST(ServerPortFromSettingsTest, AStoredZeroMeansTheDefaultPortAndOtherPortsStay) {
  // Binding the default port here could meet another test that binds it too, so only the
  // rule is checked; the start and the restart from the settings both go through it.
  const std::pair<int, int> cases[] = {
      {0, ServerRunner::kDefaultPort}, {53318, 53318}, {1, 1}, {65535, 65535}, {-1, -1}};
  for (const auto& [stored, used] : cases)
    EXPECT_EQ(serverPortFromSettings(stored), used) << stored;
}

TEST_F(SettingsTabTest, APortInUseGivesASnackbarWithTheErrorAndLeavesTheServerOffline) {
  QTcpServer occupant;
  ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, 0));
  setStoredPort(occupant.serverPort());
  showTab();
  const struct {
    bool running;
    const char* button;
  } cases[] = {{false, "startServerButton"}, {true, "restartServerButton"}};
  for (const auto& c : cases) {
    fixture.snackbars.clear();
    if (c.running) {
      ASSERT_TRUE(fixture.context->server->startServer(QStringLiteral("Before"), false, 0));
    }
    QTest::mouseClick(tile("serverTile"), Qt::LeftButton);
    inTop(c.button)->click();
    EXPECT_FALSE(fixture.context->server->state()) << c.button;
    ASSERT_EQ(fixture.snackbars.size(), 1) << c.button;
    EXPECT_FALSE(fixture.snackbars.front().isEmpty());
    EXPECT_EQ(subtitle("serverTile"), QStringLiteral("Offline"));
    // The stored port is what the user chose; nothing else was touched.
    EXPECT_EQ(fixture.context->settings->state().port, occupant.serverPort());
  }
}

TEST_F(SettingsTabTest, EveryWholeNumberTypedAsThePortIsStoredAndOtherTextIsNot) {
  setStoredPort(53317);
  showTab();
  std::vector<int> stored;
  QObject watcher;
  fixture.context->settings->watch(
      &watcher, [&](const SettingsState& state) { stored.push_back(state.port); });
  const struct {
    const char* typed;
    std::vector<int> stores;
  } cases[] = {
      {"8080", {8, 80, 808, 8080}},
      {"80a", {8, 80}},
      // No range check: the server start maps an unusable port to its default.
      {"0", {0}},
      {"-", {}},
      {"80", {8, 80}},
  };
  for (const auto& c : cases) {
    stored.clear();
    QTest::mouseClick(tile("portTile"), Qt::LeftButton);
    topDialog("portDialog");
    EXPECT_EQ(inTop<QLabel>("portWarningText")->text(),
              QStringLiteral("Multiple devices need to use the same port number to work properly"));
    auto* input = inTop<QLineEdit>("portInput");
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->alignment().testFlag(Qt::AlignHCenter));
    input->selectAll();
    QTest::keyClick(input, Qt::Key_Backspace);
    stored.clear();
    QTest::keyClicks(input, QString::fromLatin1(c.typed));
    drainEvents();
    EXPECT_EQ(stored, c.stores) << c.typed;
    EXPECT_EQ(input->text(), QString::fromLatin1(c.typed));
    // No line of its own says why a text was not stored.
    EXPECT_EQ(inTop<QLabel>("portRefusal"), nullptr);
    inTop("closeButton")->click();
  }
  // The last usable port typed is in the file, and the other settings are as they were.
  EXPECT_EQ(fixture.context->persistence->getPort(), 80);
  EXPECT_TRUE(fixture.context->persistence->isHttps());
  EXPECT_EQ(subtitle("portTile"), QStringLiteral("80"));
}

TEST_F(SettingsTabTest, TheAliasIsStoredAsTypedAndTheButtonsFillIt) {
  showTab();
  QTest::mouseClick(tile("aliasTile"), Qt::LeftButton);
  topDialog("aliasDialog");
  auto* field = inTop<TextFieldWithActions>("aliasField");
  ASSERT_NE(field, nullptr);
  field->click();
  topDialog("textFieldInputDialog");
  EXPECT_EQ(inTop<QLabel>("dialogTitle")->text(), QStringLiteral("Device Alias"));
  auto* input = inTop<QLineEdit>("textFieldInput");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->text(), fixture.context->settings->state().alias);

  const struct {
    const char* button;  // empty: type the text
    QString typed;
    QString stored;
  } cases[] = {
      {"", QStringLiteral(" Kitchen <i>PC</i> "), QStringLiteral(" Kitchen <i>PC</i> ")},
      {"", QString(), QString()},
      {"useSystemNameButton", {}, QSysInfo::machineHostName()},
  };
  for (const auto& c : cases) {
    if (*c.button) {
      inTop<QAbstractButton>(c.button)->click();
    } else {
      input->selectAll();
      QTest::keyClick(input, Qt::Key_Backspace);
      QTest::keyClicks(input, c.typed);
    }
    ASSERT_TRUE(processEventsUntil(
        [&] { return fixture.context->settings->state().alias == c.stored; }, kWaitMs))
        << c.button << c.typed.toStdString();
    EXPECT_EQ(fixture.context->persistence->getAlias(), c.stored);
    EXPECT_EQ(input->text(), c.stored);
    EXPECT_EQ(subtitle("aliasTile"), c.stored);
  }
  const QString before = fixture.context->settings->state().alias;
  inTop<QAbstractButton>("generateRandomButton")->click();
  ASSERT_TRUE(processEventsUntil([&] { return fixture.context->settings->state().alias != before; },
                                 kWaitMs));
  EXPECT_EQ(input->text(), fixture.context->settings->state().alias);

  // Enter closes the input; the field then shows the alias.
  QTest::keyClick(input, Qt::Key_Return);
  topDialog("aliasDialog");
  EXPECT_EQ(tab->controller()->state().aliasController->text(),
            fixture.context->settings->state().alias);
}

TEST_F(SettingsTabTest, SwitchingHttpsOffShowsTheNoticeAndNeitherWayTouchesTheRunningServer) {
  showTab();
  ASSERT_TRUE(fixture.context->server->startServer(QStringLiteral("Desk"), true, 0));
  const ServerState running = *fixture.context->server->state();
  auto* toggle = inTab<SettingsSwitch>("httpsSwitch");
  const struct {
    bool https;
    const char* subtitle;
    bool notice;
  } cases[] = {{false, "Disabled", true}, {true, "Enabled", false}};
  for (const auto& c : cases) {
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil(
        [&] { return fixture.context->settings->state().https == c.https; }, kWaitMs));
    drainEvents();
    EXPECT_EQ(subtitle("httpsTile"), QString::fromLatin1(c.subtitle));
    EXPECT_EQ(toggle->isChecked(), c.https);
    EXPECT_EQ(fixture.context->persistence->isHttps(), c.https);
    EXPECT_EQ(fixture.routeNames().contains(QStringLiteral("encryptionDisabledNotice")), c.notice)
        << c.https;
    if (c.notice) inTop("closeButton")->click();
    EXPECT_EQ(*fixture.context->server->state(), running);
  }
  // Pressing the row beside the switch changes nothing.
  QTest::mouseClick(tile("httpsTile"), Qt::LeftButton, {}, QPoint(20, 20));
  drainEvents();
  EXPECT_TRUE(fixture.context->settings->state().https);
  EXPECT_EQ(fixture.routeNames().size(), 0);
}

TEST_F(SettingsTabTest, AFailedWriteOfTheSwitchGivesASnackbarAndKeepsTheSetting) {
  showTab();
  const QString folder = QFileInfo(locations.normalFile()).absolutePath();
  ASSERT_TRUE(QDir(folder).removeRecursively());
  writeFile(folder, "blocker");
  QTest::mouseClick(inTab<SettingsSwitch>("httpsSwitch"), Qt::LeftButton);
  ASSERT_TRUE(processEventsUntil([&] { return !fixture.snackbars.isEmpty(); }, kWaitMs));
  EXPECT_TRUE(fixture.context->settings->state().https);
  EXPECT_TRUE(inTab<SettingsSwitch>("httpsSwitch")->isChecked());
  EXPECT_FALSE(fixture.routeNames().contains(QStringLiteral("encryptionDisabledNotice")));
  ASSERT_TRUE(QFile::remove(folder));
  ASSERT_TRUE(QDir().mkpath(folder));
}

TEST_F(SettingsTabTest, TheLinksOpenTheirPagesThroughTheUrlLauncher) {
  showTab();
  QTest::mouseClick(tile("privacyPolicyTile"), Qt::LeftButton);
  QTest::mouseClick(tile("termsOfServiceTile"), Qt::LeftButton);
  EXPECT_EQ(fixture.plugins.urlLauncher.launched,
            (QList<QUrl>{privacyPolicyUrl(), termsOfServiceUrl()}));
  EXPECT_EQ(fixture.routeNames().size(), 0);
  // From the keyboard: Enter on a focused row presses it.
  tile("privacyPolicyTile")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(tile("privacyPolicyTile"), Qt::Key_Return);
  ASSERT_TRUE(processEventsUntil([&] { return fixture.plugins.urlLauncher.launched.size() == 3; },
                                 kWaitMs));
  EXPECT_EQ(fixture.plugins.urlLauncher.launched.last(), privacyPolicyUrl());
}

TEST_F(SettingsTabTest, OnATvThePortFieldIsAButtonWhoseDialogHoldsTheInput) {
  showTab();
  TextController text(QStringLiteral("53317"));
  QStringList changes;
  TextFieldTv field(
      fixture.navigator(), *fixture.context, QStringLiteral("Port"), text,
      [&](QString changed) { changes << changed; }, true);
  ASSERT_EQ(field.input(), nullptr);
  ASSERT_NE(field.button(), nullptr);
  EXPECT_EQ(field.button()->text(), QStringLiteral("53317"));
  field.button()->click();
  topDialog("textFieldInputDialog");
  EXPECT_EQ(inTop<QLabel>("dialogTitle")->text(), QStringLiteral("Port"));
  auto* input = inTop<QLineEdit>("textFieldInput");
  input->selectAll();
  QTest::keyClicks(input, QStringLiteral("80"));
  EXPECT_EQ(changes, (QStringList{"8", "80"}));
  inTop("confirmButton")->click();
  EXPECT_FALSE(fixture.routeNames().contains(QStringLiteral("textFieldInputDialog")));
  EXPECT_EQ(field.button()->text(), QStringLiteral("80"));
}

TEST_F(SettingsTabTest, TheShellEntriesAreReadAtStartAndChangeOnlyWhenTheSystemAgrees) {
  shell->autoStart = true;
  shell->contextMenu = true;
  showTab();
  SettingsTabController& controller = *tab->controller();
  EXPECT_TRUE(controller.state().autoStart);
  EXPECT_FALSE(controller.state().autoStartLaunchHidden);
  EXPECT_TRUE(controller.state().showInContextMenu);

  struct Step {
    std::function<QCoro::Task<void>(SettingsTabController&)> run;
    bool answer;
    const char* call;  // empty: no call
    bool autoStart, hidden, contextMenu;
  };
  const Step steps[] = {
      {[](SettingsTabController& c) { return c.onToggleAutoStartLaunchHidden(); }, true,
       "enableAutoStart(hidden)", true, true, true},
      {[](SettingsTabController& c) { return c.onToggleAutoStart(); }, false, "disableAutoStart",
       true, true, true},
      {[](SettingsTabController& c) { return c.onToggleAutoStart(); }, true, "disableAutoStart",
       false, true, true},
      {[](SettingsTabController& c) { return c.onToggleAutoStartLaunchHidden(); }, true, "", false,
       true, true},
      {[](SettingsTabController& c) { return c.onToggleAutoStart(); }, true,
       "enableAutoStart(hidden)", true, true, true},
      {[](SettingsTabController& c) { return c.onToggleShowInContextMenu(); }, false,
       "disableContextMenu", true, true, true},
      {[](SettingsTabController& c) { return c.onToggleShowInContextMenu(); }, true,
       "disableContextMenu", true, true, false},
      {[](SettingsTabController& c) { return c.onToggleShowInContextMenu(); }, true,
       "enableContextMenu", true, true, true},
  };
  int at = 0;
  for (const Step& step : steps) {
    shell->calls.clear();
    shell->answer = step.answer;
    finishTask(step.run(controller));
    EXPECT_EQ(shell->calls,
              *step.call ? QStringList{QString::fromLatin1(step.call)} : QStringList{})
        << at;
    EXPECT_EQ(controller.state().autoStart, step.autoStart) << at;
    EXPECT_EQ(controller.state().autoStartLaunchHidden, step.hidden) << at;
    EXPECT_EQ(controller.state().showInContextMenu, step.contextMenu) << at;
    ++at;
  }
}

TEST_F(SettingsTabTest, TheOfferedColourModesFollowTheDynamicColours) {
  EXPECT_EQ(offeredColorModes(false),
            (std::vector<ColorMode>{ColorMode::skiffra, ColorMode::oled, ColorMode::yaru}));
  EXPECT_EQ(offeredColorModes(true), (std::vector<ColorMode>{ColorMode::system, ColorMode::skiffra,
                                                             ColorMode::oled, ColorMode::yaru}));
  for (const bool dynamic : {false, true}) {
    NewSettingsTab::Options options;
    options.adjust = [dynamic](SettingsTabController::Dependencies& d) {
      d.dynamicColors = dynamic;
    };
    showTab(std::move(options));
    EXPECT_EQ(tab->controller()->state().colorModes, offeredColorModes(dynamic));
    EXPECT_EQ(tab->controller()->state().themeModes,
              (std::vector<ThemeMode>{ThemeMode::system, ThemeMode::light, ThemeMode::dark}));
  }
}

// The whole root: the settings page opened from the home page, the theme applied in place.
TEST_F(SettingsTabTest, ThemeAndColourModesApplyInPlaceWithoutRecreatingThePage) {
  fixture.showRoot(QSize(500, 600));
  QTest::mouseClick(fixture.window->findChild<QAbstractButton*>(QStringLiteral("settingsButton")),
                    Qt::LeftButton);
  ASSERT_TRUE(processEventsUntil([&] { return !fixture.navigator().isAnimating(); }, kWaitMs));
  ASSERT_EQ(fixture.routeNames(), (QStringList{"home", "settings"}));
  QWidget* page = fixture.navigator().top()->widget();
  auto* screen = page->findChild<NewSettingsTab*>(QStringLiteral("settingsTab"));
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return screen->controller()->initialReadDone(); }, kWaitMs));
  QPointer<NewSettingsTab> alive(screen);
  const QColor lightWindow = QApplication::palette().color(QPalette::Window);

  finishTask(screen->controller()->onChangeColorMode(ColorMode::oled));
  EXPECT_EQ(fixture.context->settings->state().colorMode, ColorMode::oled);
  EXPECT_EQ(fixture.context->settings->state().theme, ThemeMode::dark);
  EXPECT_NE(QApplication::palette().color(QPalette::Window), lightWindow);
  EXPECT_EQ(fixture.navigator().top()->widget(), page);

  finishTask(screen->controller()->onChangeColorMode(ColorMode::skiffra));
  finishTask(screen->controller()->onChangeTheme(screen, ThemeMode::light));
  EXPECT_EQ(fixture.context->settings->state().theme, ThemeMode::light);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), lightWindow);
  EXPECT_TRUE(alive);
  EXPECT_EQ(fixture.routeNames(), (QStringList{"home", "settings"}));
  EXPECT_EQ(fixture.navigator().top()->widget(), page);
}

}  // namespace
}  // namespace bryndle
