/*
 * Holds the state behind the settings screen and turns its actions into calls on the settings,
 * server and shell services. The constructor publishes a first state, then initialize() subscribes
 * to the services and reads the shell entries. From then on a change in a service makes
 * refreshFromServices() copy fresh values into the state. Actions are coroutines that mostly write
 * to a service and let that path bring the result back; the shell toggles have no such path and
 * update the state themselves. State changes are made on a copy of the latest state, which is then
 * published whole.
 */
#include "pages/settings_tab_controller.h"

#include <chrono>
#include <exception>

#include <qcoro/qcorotimer.h>

#include "common/util/logger.h"
#include "config/foundation/color_scheme.h"
#include "config/foundation/theme.h"
#include "provider/device_info_service.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/network/local_ip_service.h"
#include "provider/network/server_service.h"
#include "provider/settings_service.h"
#include "util/platform_helpers.h"
#include "util/shell_entries.h"

namespace bryndle {
namespace {

constexpr std::chrono::milliseconds kThemeSettleTime{500};

// Built on first use, so it does not depend on the order in which static objects are initialised.
const Logger& settingsTabLog() {
  static const Logger instance(QStringLiteral("SettingsTab"));
  return instance;
}

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

QString portText(int port) { return QString::number(port); }

}  // namespace

// The system mode is offered only where dynamic colours are available; the other three are in both
// lists.
std::vector<ColorMode> offeredColorModes(bool dynamicColors) {
  if (dynamicColors)
    return {ColorMode::system, ColorMode::skiffra, ColorMode::oled, ColorMode::yaru};
  return {ColorMode::skiffra, ColorMode::oled, ColorMode::yaru};
}

SettingsTabController::SettingsTabController(Dependencies dependencies, QObject* parent)
    : Service(SettingsTabVm{}, parent), dependencies_(std::move(dependencies)) {
  // Reads go through dependencies_, because the parameter has already been moved from.
  const SettingsState settings = dependencies_.settings->state();
  const DeviceInfoResult deviceInfo =
      dependencies_.deviceInfo ? dependencies_.deviceInfo->state() : DeviceInfoResult{};
  SettingsTabVm vm;
  vm.advanced = settings.advancedSettings;
  // The state carries plain pointers to the text controllers, so its copies share the same five
  // objects. They are made once here and deleted once in the destructor; code that changes a copy
  // must leave these pointers alone.
  vm.aliasController = new TextController(settings.alias);
  vm.deviceModelController = new TextController(deviceInfo.deviceModel.value_or(QString()));
  vm.portController = new TextController(portText(settings.port));
  vm.timeoutController = new TextController(QString::number(settings.discoveryTimeout));
  vm.multicastController = new TextController(settings.multicastGroup);
  vm.settings = settings;
  vm.serverState = dependencies_.server ? dependencies_.server->state() : std::nullopt;
  vm.deviceInfo = deviceInfo;
  vm.themeModes = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};
  vm.colorModes = offeredColorModes(dependencies_.dynamicColors);
  // Must come before initialize(), which starts from a copy of the current state and would
  // otherwise carry on without the text controllers.
  setState(std::move(vm));
  static_cast<void>(initialize());
}

SettingsTabController::~SettingsTabController() {
  // The text controllers go in a fixed order, as the dialogs that may still hold one expect.
  const SettingsTabVm& vm = state();
  for (TextController* text : {vm.aliasController, vm.deviceModelController, vm.portController,
                               vm.timeoutController, vm.multicastController}) {
    delete text;
  }
}

QCoro::Task<void> SettingsTabController::initialize() {
  watchServices();
  // Reads once more after subscribing, so a change made before the watchers were in place is not
  // missed.
  refreshFromServices();
  QPointer<SettingsTabController> self(this);
  // The local shared pointer keeps the shell entries alive across the waits, even if the
  // controller is destroyed meanwhile.
  std::shared_ptr<ShellEntries> shell = dependencies_.shellEntries;
  bool autoStart = false;
  bool hidden = false;
  bool contextMenu = false;
  if (shell) {
    try {
      // The reads run in turn, so a failure keeps what was read before it: if the second one
      // throws, autoStart has its real value and the other two stay false.
      autoStart = co_await shell->isAutoStartEnabled();
      if (!self) co_return;
      hidden = co_await shell->isAutoStartHidden();
      if (!self) co_return;
      contextMenu = co_await shell->isContextMenuEnabled();
      if (!self) co_return;
    } catch (const std::exception& error) {
      // The entries could not be read (the Run key cannot be opened): shown as off.
      if (!self) co_return;
      settingsTabLog().warning(QStringLiteral("Could not read the autostart and Send-to entries"),
                               errorText(error));
    }
  }
  // Copied only after the waits. A copy taken earlier would overwrite whatever the services had
  // published in the meantime.
  SettingsTabVm next = state();
  next.autoStart = autoStart;
  next.autoStartLaunchHidden = hidden;
  next.showInContextMenu = contextMenu;
  setState(std::move(next));
  // Without shell entries nothing above waits, so this point is reached inside the constructor,
  // before a caller can connect to the signal. The flag is set first, so it already holds when
  // slots run.
  initialReadDone_ = true;
  Q_EMIT initialReadFinished();
}

void SettingsTabController::watchServices() {
  dependencies_.settings->watch(this, [this](const SettingsState&) { refreshFromServices(); });
  if (dependencies_.server) {
    dependencies_.server->watch(
        this, [this](const std::optional<ServerState>&) { refreshFromServices(); });
  }
  if (dependencies_.deviceInfo) {
    dependencies_.deviceInfo->watch(this,
                                    [this](const DeviceInfoResult&) { refreshFromServices(); });
  }
}

// Reads all three sources whichever one changed. The text controllers are left alone, so a change
// in the settings does not replace what is being typed in a dialog.
void SettingsTabController::refreshFromServices() {
  SettingsTabVm next = state();
  next.settings = dependencies_.settings->state();
  next.serverState = dependencies_.server ? dependencies_.server->state() : std::nullopt;
  next.deviceInfo =
      dependencies_.deviceInfo ? dependencies_.deviceInfo->state() : DeviceInfoResult{};
  setState(std::move(next));
}

void SettingsTabController::report(QPointer<QWidget> screen, const QString& text) const {
  settingsTabLog().warning(text);
  if (dependencies_.showError) dependencies_.showError(screen, text);
}

QCoro::Task<void> SettingsTabController::onChangeTheme(QPointer<QWidget> screen, ThemeMode theme) {
  QPointer<SettingsTabController> self(this);
  try {
    co_await dependencies_.settings->setTheme(theme);
  } catch (const std::exception& error) {
    if (self) report(screen, errorText(error));
    co_return;
  }
  // Gives the theme change time to take effect, as the brightness below is read from the current
  // scheme and not from the chosen mode.
  co_await QCoro::sleepFor(kThemeSettleTime);
  if (!self || !screen) co_return;
  updateSystemOverlayStyleWithBrightness(appColorScheme().brightness);
}

// After the first wait this uses only locals and the logger, so it can finish even if the
// controller is gone. The QPointer guards the settings service instead.
QCoro::Task<void> SettingsTabController::onChangeColorMode(ColorMode colorMode) {
  SettingsService* settings = dependencies_.settings;
  QPointer<SettingsService> alive(settings);
  try {
    co_await settings->setColorMode(colorMode);
    // The OLED mode goes on to force the dark theme; any other mode ends here and keeps the theme
    // as it is.
    if (colorMode != ColorMode::oled || !alive) co_return;
    co_await settings->setTheme(ThemeMode::dark);
    updateSystemOverlayStyleWithBrightness(Brightness::dark);
  } catch (const std::exception& error) {
    settingsTabLog().warning(QStringLiteral("Could not store the colour mode"), errorText(error));
  }
}

QCoro::Task<void> SettingsTabController::onTapLanguage() {
  if (!dependencies_.openLanguagePage) co_return;
  co_await dependencies_.openLanguagePage();
}

QCoro::Task<void> SettingsTabController::onToggleAutoStart() {
  QPointer<SettingsTabController> self(this);
  std::shared_ptr<ShellEntries> shell = dependencies_.shellEntries;
  if (!shell) co_return;
  // Remembered before the wait, so the state set afterwards is the opposite of what the call acted
  // on.
  const bool enabled = state().autoStart;
  const bool done = enabled ? co_await shell->disableAutoStart()
                            : co_await shell->enableAutoStart(state().autoStartLaunchHidden);
  if (!self || !done) co_return;
  SettingsTabVm next = state();
  next.autoStart = !enabled;
  setState(std::move(next));
}

QCoro::Task<void> SettingsTabController::onToggleAutoStartLaunchHidden() {
  QPointer<SettingsTabController> self(this);
  std::shared_ptr<ShellEntries> shell = dependencies_.shellEntries;
  // Hidden launch is changed by enabling autostart again with the other flag. With autostart off
  // that call would switch it on, so the toggle does nothing then.
  if (!shell || !state().autoStart) co_return;
  const bool hidden = state().autoStartLaunchHidden;
  const bool done = co_await shell->enableAutoStart(!hidden);
  if (!self || !done) co_return;
  SettingsTabVm next = state();
  next.autoStartLaunchHidden = !hidden;
  setState(std::move(next));
}

QCoro::Task<void> SettingsTabController::onToggleShowInContextMenu() {
  QPointer<SettingsTabController> self(this);
  std::shared_ptr<ShellEntries> shell = dependencies_.shellEntries;
  if (!shell) co_return;
  const bool shown = state().showInContextMenu;
  const bool done =
      shown ? co_await shell->disableContextMenu() : co_await shell->enableContextMenu();
  if (!self || !done) co_return;
  SettingsTabVm next = state();
  next.showInContextMenu = !shown;
  setState(std::move(next));
}

QCoro::Task<void> SettingsTabController::onTapStartServer(QPointer<QWidget> screen) {
  if (!dependencies_.server) co_return;
  QPointer<SettingsTabController> self(this);
  try {
    // As after a restart: a stored port it cannot use, or a blank alias, is not what it serves.
    const std::optional<ServerState> started = dependencies_.server->startServerFromSettings();
    // Awaited inside the try, so a failure to store the alias or port is reported as well,
    // although the server is already running.
    if (started) co_await adoptStartedServer(*started);
  } catch (const std::exception& error) {
    if (self) report(screen, errorText(error));
  }
}

QCoro::Task<void> SettingsTabController::onTapStopServer() {
  if (dependencies_.server) dependencies_.server->stopServer();
  // There is nothing to wait for: the server is stopped during the call, and this statement is
  // what makes the function a coroutine.
  co_return;
}

QCoro::Task<void> SettingsTabController::onTapRestartServer(QPointer<QWidget> screen) {
  if (!dependencies_.server) co_return;
  QPointer<SettingsTabController> self(this);
  const SettingsState settings = dependencies_.settings->state();
  try {
    // Restarts with the stored values, the port first mapped to one the server can use. An empty
    // result means there is no started server to adopt.
    const std::optional<ServerState> started = dependencies_.server->restartServer(
        settings.alias, settings.https, serverPortFromSettings(settings.port));
    if (!started) co_return;
    co_await adoptStartedServer(*started);
  } catch (const std::exception& error) {
    if (self) report(screen, errorText(error));
  }
}

// Writes the values the server really uses back to the text fields and the settings. With a stored
// port of 0, for example, both end up showing the port from the started state. Returns false if
// the controller went away during a write; a write that throws passes the error to the caller.
QCoro::Task<bool> SettingsTabController::adoptStartedServer(ServerState started) {
  QPointer<SettingsTabController> self(this);
  state().aliasController->setText(started.alias);
  state().portController->setText(portText(started.port));
  SettingsService* settingsService = dependencies_.settings;
  co_await settingsService->setAlias(started.alias);
  if (!self) co_return false;
  co_await settingsService->setPort(started.port);
  if (!self) co_return false;
  // Reached only after both writes have succeeded, so listeners and addresses are renewed with the
  // settings already matching the server.
  followStartedServer();
  co_return true;
}

// The two steps have separate handlers, so a failed multicast restart is logged and the addresses
// are still read.
void SettingsTabController::followStartedServer() {
  // The server's change hook has already published the new port to the workers; the
  // multicast worker binds again on it, and the addresses are read again.
  if (dependencies_.isolates) {
    try {
      dependencies_.isolates->dispatch(IsolateSendMulticastRestartListenerAction{});
    } catch (const std::exception& error) {
      settingsTabLog().warning(QStringLiteral("Could not restart the multicast listener"),
                               errorText(error));
    }
  }
  if (dependencies_.localIp) {
    try {
      dependencies_.localIp->fetchLocalIp();
    } catch (const std::exception& error) {
      settingsTabLog().warning(QStringLiteral("Could not read the local addresses"),
                               errorText(error));
    }
  }
}

// Changes the screen's state only; nothing is written to the settings here.
void SettingsTabController::onTapAdvanced(bool advanced) {
  SettingsTabVm next = state();
  next.advanced = advanced;
  setState(std::move(next));
}

// Handles its own errors, so callers can await it or drop the task without a try block. The alias
// is taken by value to stay valid across the wait.
QCoro::Task<void> SettingsTabController::storeAlias(QPointer<QWidget> screen, QString alias) {
  QPointer<SettingsTabController> self(this);
  try {
    co_await dependencies_.settings->setAlias(alias);
  } catch (const std::exception& error) {
    if (self) report(screen, errorText(error));
  }
}

QCoro::Task<void> SettingsTabController::storePort(QPointer<QWidget> screen, int port) {
  QPointer<SettingsTabController> self(this);
  try {
    co_await dependencies_.settings->setPort(port);
  } catch (const std::exception& error) {
    if (self) report(screen, errorText(error));
  }
}

QCoro::Task<void> SettingsTabController::onAliasChanged(QPointer<QWidget> screen, QString alias) {
  co_await storeAlias(screen, std::move(alias));
}

QCoro::Task<void> SettingsTabController::onGenerateRandomAlias(QPointer<QWidget> screen) {
  if (!dependencies_.randomAlias) co_return;
  QPointer<SettingsTabController> self(this);
  const QString alias = co_await dependencies_.randomAlias();
  if (!self) co_return;
  // The field changes before the alias is stored, so it shows the new name even when the write
  // fails and is reported.
  state().aliasController->setText(alias);
  co_await storeAlias(screen, alias);
}

QCoro::Task<void> SettingsTabController::onUseSystemName(QPointer<QWidget> screen) {
  const QString alias = dependencies_.hostName ? dependencies_.hostName() : QString();
  // Nothing has waited yet, so no check for a destroyed controller is needed. Without a hostName
  // hook the alias becomes empty.
  state().aliasController->setText(alias);
  co_await storeAlias(screen, alias);
}

bool SettingsTabController::onPortChanged(QPointer<QWidget> screen, const QString& text) {
  bool number = false;
  // Text such as "", "12a" or a number too large for an int clears the flag, and nothing is
  // stored.
  const int port = text.toInt(&number);
  // Every whole number is kept, 0 included: the server start maps an unusable port.
  if (!number) return false;
  // The write goes on by itself and reports its own failure. The returned true therefore says that
  // the text was a whole number, not that the port has been stored.
  static_cast<void>(storePort(screen, port));
  return true;
}

}  // namespace bryndle
