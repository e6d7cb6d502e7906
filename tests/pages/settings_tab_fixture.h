#pragma once

#include <QMainWindow>
#include <QPushButton>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <random>

#include "common/util/network_interfaces.h"
#include "config/screen_dependencies.h"
#include "dialogs/notice_dialogs.h"
#include "pages/settings_tab.h"
#include "provider/alias.h"
#include "provider/network/wifi_address.h"
#include "provider/persistence_test_support.h"
#include "provider/settings_service.h"
#include "receive/receive_test_support.h"
#include "support/screen_fixture.h"
#include "util/platform_helpers.h"
#include "util/shell_entries.h"

namespace bryndle::test {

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
inline int unusedPort() {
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
inline bool accepts(int port) {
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

  // What the screen names, from the test's services: the fixture's navigator, plug-ins and
  // snackbars, and the services set on its context (those a test leaves out are absent).
  NewSettingsTab::Dependencies dependencies() {
    AppContext& context = *fixture.context;
    return NewSettingsTab::Dependencies{
        .controller = SettingsTabController::Dependencies{
            .settings = context.settings.get(),
            .server = context.server.get(),
            .isolates = context.isolates.get(),
            .localIp = context.localIp.get(),
            .deviceInfo = nullptr,
            .dynamicColors = false,
            .shellEntries = shell,
            .randomAlias = [] { return generateRandomAlias([] { return getDeviceInfo(); }); },
            .hostName = [] { return QSysInfo::machineHostName(); },
            .openLanguagePage = {},
            .showError =
                [this](QPointer<QWidget> screen, QString text) {
                  if (screen) fixture.snackbars << text;
                },
        },
        .locale = context.locale.get(),
        .navigator = &fixture.navigator(),
        .urlLauncher = &fixture.plugins.urlLauncher,
        .showEncryptionDisabled =
            [this] {
              static_cast<void>(openEncryptionDisabledNotice(dialogDependencies(*fixture.context)));
            },
    };
  }

  // The screen in a window of its own; `options` as the screen takes them.
  NewSettingsTab* showTab(NewSettingsTab::Options options = {},
                          std::optional<NewSettingsTab::Dependencies> given = std::nullopt) {
    window = std::make_unique<QMainWindow>();
    tab = new NewSettingsTab(given ? std::move(*given) : dependencies(), std::move(options));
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

}  // namespace bryndle::test
