#include "config/screen_dependencies.h"

#include "provider/app_context.h"

// The receive side and the settings
#include <QSysInfo>

#include "config/foundation/navigator.h"
#include "config/foundation/page_routes.h"
#include "dialogs/notice_dialogs.h"
#include "provider/alias.h"
#include "util/platform_helpers.h"
#include "widget/snackbar_host.h"

namespace bryndle {
namespace {

// A snackbar through the page table's entry as it stands when it is shown, else the page's own.
std::function<void(QPointer<QWidget>, QString)> snackbarOf(AppContext& context) {
  return [routes = context.pageRoutes](QPointer<QWidget> page, QString text) {
    if (routes && routes->showSnackbar) {
      routes->showSnackbar(page, text);
    } else if (page) {
      showSnackBar(page, text);
    }
  };
}

std::function<void(QString)> cannotOpenOf(AppContext& context) {
  return [&context](QString path) {
    static_cast<void>(openCannotOpenFileDialog(context, std::move(path)));
  };
}

}  // namespace

ReceiveTab::Dependencies receiveTabDependencies(AppContext& context) {
  return ReceiveTab::Dependencies{.locale = context.locale.get(),
                                  .settings = context.settings.get(),
                                  .server = context.server.get(),
                                  .localIp = context.localIp.get(),
                                  .receiveHistory = context.receiveHistory.get(),
                                  .navigator = context.navigator.get(),
                                  .urlLauncher = context.plugins.urlLauncher,
                                  .showCannotOpen = cannotOpenOf(context)};
}

ReceiveOptionsPage::Dependencies receiveOptionsPageDependencies(AppContext& context) {
  return ReceiveOptionsPage::Dependencies{.locale = context.locale.get(),
                                          .selection = &context.selectedReceivingFiles,
                                          .server = context.server.get(),
                                          .navigator = context.navigator.get(),
                                          .fileDialogs = context.plugins.fileDialogs};
}

ReceivePage::Dependencies receivePageDependencies(AppContext& context) {
  return ReceivePage::Dependencies{.locale = context.locale.get(),
                                   .selection = &context.selectedReceivingFiles,
                                   .server = context.server.get(),
                                   .navigator = context.navigator.get(),
                                   .favorites = context.favorites.get(),
                                   .settings = context.settings.get(),
                                   .taskbar = context.plugins.taskbar,
                                   .clipboard = context.plugins.clipboard,
                                   .urlLauncher = context.plugins.urlLauncher,
                                   .showSnackbar = snackbarOf(context),
                                   .options = receiveOptionsPageDependencies(context)};
}

ProgressPage::Dependencies progressPageDependencies(AppContext& context) {
  return ProgressPage::Dependencies{
      .locale = context.locale.get(),
      .progress = &context.progress,
      .server = context.server.get(),
      .send = context.send.get(),
      .navigator = context.navigator.get(),
      .settings = context.settings.get(),
      .animations = &context.animations,
      .wakeLock = context.wakeLock.get(),
      .plugins = context.plugins,
      .askToCancel =
          [&context](QPointer<ScreenRoute>* opened) {
            return showCancelSessionDialog(context, opened);
          },
      .showError = [&context](QString message) { showErrorDialog(context, message); },
      .showCannotOpen = cannotOpenOf(context)};
}

SettingsTabController::Dependencies settingsTabControllerDependencies(AppContext& context) {
  SettingsTabController::Dependencies dependencies;
  dependencies.settings = context.settings.get();
  dependencies.server = context.server.get();
  dependencies.isolates = context.isolates.get();
  dependencies.localIp = context.localIp.get();
  dependencies.deviceInfo = context.deviceInfo.get();
  try {
    dependencies.dynamicColors = context.dynamicColors.available();
  } catch (const std::logic_error&) {
    // Start-up did not read the colours (a context built without it): none to offer.
    dependencies.dynamicColors = false;
  }
  dependencies.shellEntries =
      context.shellEntries ? context.shellEntries : std::make_shared<SystemShellEntries>();
  DeviceInfoService* deviceInfo = context.deviceInfo.get();
  const DeviceInfoResult platformInfo = deviceInfo ? deviceInfo->platformInfo() : getDeviceInfo();
  dependencies.randomAlias = [platformInfo] {
    return generateRandomAlias([platformInfo] { return platformInfo; });
  };
  dependencies.hostName = [] { return QSysInfo::machineHostName(); };
  std::shared_ptr<Navigator> navigator = context.navigator;
  std::shared_ptr<PageRoutes> routes = context.pageRoutes;
  dependencies.openLanguagePage = [navigator, routes]() -> QCoro::Task<void> {
    if (!navigator || !routes || !routes->language) co_return;
    std::unique_ptr<ScreenRoute> route = routes->language();
    if (!route) co_return;
    QPointer<ScreenRoute> pushed = navigator->push(std::move(route));
    co_await untilEnded(pushed);
  };
  dependencies.showError = [snackbar = snackbarOf(context)](QPointer<QWidget> screen,
                                                            QString text) {
    if (screen) snackbar(screen, std::move(text));
  };
  return dependencies;
}

NewSettingsTab::Dependencies settingsTabDependencies(AppContext& context) {
  return NewSettingsTab::Dependencies{
      .controller = settingsTabControllerDependencies(context),
      .locale = context.locale.get(),
      .navigator = context.navigator.get(),
      .urlLauncher = context.plugins.urlLauncher,
      .showEncryptionDisabled =
          [&context] { static_cast<void>(openEncryptionDisabledNotice(context)); },
  };
}

}  // namespace bryndle
