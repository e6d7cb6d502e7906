// The settings screen's server control: starting, stopping and restarting the server, and
// what the settings keep of it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include "pages/settings_tab.h"
#include "pages/settings_tab_fixture.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/network/local_ip_service.h"
#include "provider/settings_service.h"

namespace bryndle {
namespace {

using namespace bryndle::test;

TEST_F(SettingsTabTest, TheServerControlDialogOffersTheButtonsOfTheStateItOpenedIn) {
  // The port goes into the store first because startServerFromSettings() takes it from there
  // through the fixture's startSettings.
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
    // By now the server is in the opposite state to the one the dialog opened in, and the label
    // must still read as before.
    EXPECT_EQ(inTop<QLabel>("serverStatus")->text(), QString::fromLatin1(c.status));
    inTop("closeButton")->click();
    EXPECT_FALSE(fixture.routeNames().contains(QStringLiteral("serverControlDialog")));
    // The offline round started the server under the open dialog, so it is stopped here to let the
    // next round start from an offline server. In the online round it has already been stopped.
    fixture.context->server->stopServer();
  }
}

TEST_F(SettingsTabTest, StartAndStopCloseTheDialogAtOnceAndChangeTheServer) {
  const int port = unusedPort();
  setStoredPort(port);
  showTab();
  QTest::mouseClick(tile("serverTile"), Qt::LeftButton);
  // The checks follow the click without any wait, so both the closing of the dialog and the start
  // have to be finished when click() returns.
  inTop("startServerButton")->click();
  EXPECT_FALSE(fixture.routeNames().contains(QStringLiteral("serverControlDialog")));
  ASSERT_TRUE(fixture.context->server->state());
  EXPECT_EQ(fixture.context->server->state()->port, port);
  // A real connection is tried, because the state alone would not show that the port is open.
  EXPECT_TRUE(accepts(port));
  EXPECT_EQ(subtitle("serverTile"), QStringLiteral("Online"));

  QTest::mouseClick(tile("serverTile"), Qt::LeftButton);
  inTop("stopServerButton")->click();
  EXPECT_FALSE(fixture.routeNames().contains(QStringLiteral("serverControlDialog")));
  EXPECT_FALSE(fixture.context->server->state());
  EXPECT_FALSE(accepts(port));
  EXPECT_TRUE(fixture.snackbars.isEmpty());
}

// The isolates and the address service are put on the context before showTab(), since
// dependencies() hands their raw pointers to the screen when the tab is built; set later, they
// would be null for the controller.
TEST_F(SettingsTabTest, RestartMovesTheServerTheMulticastListenerAndRereadsTheAddresses) {
  // A multicast worker that answers a restart of its listener with the port it then uses.
  IsolateHandlers handlers;
  handlers.multicastDiscovery = [](IsolateContainer& container, MulticastDiscoveryMessage task,
                                   SendPort<MulticastDiscoveryResult> send) -> QCoro::Task<void> {
    // Only a restart of the listener is answered, so an entry in heardPorts stands for a restart
    // and not for another task. The port sent back is the one in the worker's synced state at that
    // moment, which shows whether the new server state got there before the restart.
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
  // The set-up has to be complete before the listen() call below, which dereferences the multicast
  // connection.
  finishTask(isolates.setUpIsolates({}, handlers));
  ServerService& server = *fixture.context->server;
  // The isolate controller is the context object of the connection, so Qt drops it when the
  // controller is destroyed. The lambda refers to locals by reference and must not run after that.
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
  // The first address read is waited for here, so that a count of 2 further down can only come
  // from the restart.
  ASSERT_TRUE(processEventsUntil([&] { return interfaces.reads == 1; }, kWaitMs));
  // The new port is chosen while the server runs on the old one. Storing it does not move the
  // server; the restart does.
  const int newPort = unusedPort();
  setStoredPort(newPort);

  QTest::mouseClick(tile("serverTile"), Qt::LeftButton);
  inTop("restartServerButton")->click();
  EXPECT_FALSE(fixture.routeNames().contains(QStringLiteral("serverControlDialog")));
  // The worker's answer arrives through the event loop, hence the wait. Comparing the whole vector
  // also shows that there was a single answer and that none carried the old port.
  ASSERT_TRUE(processEventsUntil([&] { return !heardPorts.empty(); }, kWaitMs));
  EXPECT_EQ(heardPorts, std::vector<int>{newPort});
  EXPECT_EQ(server.state()->port, newPort);
  EXPECT_TRUE(accepts(newPort));
  EXPECT_FALSE(accepts(oldPort));
  EXPECT_TRUE(processEventsUntil([&] { return interfaces.reads == 2; }, kWaitMs));
  EXPECT_EQ(tab->controller()->state().portController->text(), QString::number(newPort));
  // The order matters at the end: the listener writes to heardPorts and the address service was
  // given pointers to interfaces and wifi, all locals of this test. They are let go here, while
  // those locals still exist.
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
  // The server starts with values that differ from the stored ones, so the alias and port seen
  // after the restart cannot be left over from this start.
  ASSERT_TRUE(fixture.context->server->startServer(QStringLiteral("Before"), false, 0));
  QTest::mouseClick(tile("serverTile"), Qt::LeftButton);
  inTop("restartServerButton")->click();
  ASSERT_TRUE(fixture.context->server->state());
  EXPECT_EQ(fixture.context->server->state()->alias, QStringLiteral("Generated Alias"));
  EXPECT_EQ(fixture.context->server->state()->port, port);
  // The server has its new alias as soon as the click returns, but writing it back to the settings
  // may take some turns of the event loop.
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
  // The blank alias is stored after the tab is shown, so the field and the subtitle have to follow
  // later changes and not only the first read.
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
  // Of these values only 0 is replaced. -1 comes back as -1, so the rule makes no range check.
  for (const auto& [stored, used] : cases)
    EXPECT_EQ(serverPortFromSettings(stored), used) << stored;
}

TEST_F(SettingsTabTest, APortInUseGivesASnackbarWithTheErrorAndLeavesTheServerOffline) {
  // Port 0 lets the system pick a free port, and the occupant holds it until the test ends, so
  // both rounds fail to bind it.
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
      // In the second round a server already runs elsewhere. The failed restart must leave it
      // offline and not fall back to the earlier server.
      ASSERT_TRUE(fixture.context->server->startServer(QStringLiteral("Before"), false, 0));
    }
    QTest::mouseClick(tile("serverTile"), Qt::LeftButton);
    inTop(c.button)->click();
    EXPECT_FALSE(fixture.context->server->state()) << c.button;
    // The list is cleared in each round, so this counts one message per attempt; the assert also
    // guards front() below.
    ASSERT_EQ(fixture.snackbars.size(), 1) << c.button;
    EXPECT_FALSE(fixture.snackbars.front().isEmpty());
    EXPECT_EQ(subtitle("serverTile"), QStringLiteral("Offline"));
    // The stored port is what the user chose; nothing else was touched.
    EXPECT_EQ(fixture.context->settings->state().port, occupant.serverPort());
  }
}

}  // namespace
}  // namespace bryndle
