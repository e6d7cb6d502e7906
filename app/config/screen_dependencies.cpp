/*
 * Translates the application context into the narrow set of dependencies that each screen or
 * dialog takes, so that screens need not know the context. Larger sets are put together from
 * smaller ones: the send tab's holds those of the scan button, the pickers and the selected files
 * page. Raw pointers and captured references stay owned by the context, which must outlive the
 * screens and callbacks made from them. A pointer is null when its service is not built, but the
 * locale is dereferenced in several places and has to exist first.
 */
#include "config/screen_dependencies.h"

#include <QSysInfo>

#include "config/foundation/navigator.h"
#include "config/foundation/page_routes.h"
#include "dialogs/notice_dialogs.h"
#include "provider/alias.h"
#include "provider/app_context.h"
#include "util/platform_helpers.h"
#include "widget/snackbar_host.h"

namespace bryndle {
namespace {

// A snackbar through the page table's entry as it stands when it is shown, else the page's own.
std::function<void(QPointer<QWidget>, QString)> snackbarOf(AppContext& context) {
  // The closure shares ownership of the page table and does not touch the context again. A set
  // entry is called even when the page is gone; without an entry, a text whose page is gone is
  // dropped.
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
    // The cast drops the dialog's result on purpose: this callback returns nothing, so its callers
    // could not use it.
    static_cast<void>(openCannotOpenFileDialog(dialogDependencies(context), std::move(path)));
  };
}

}  // namespace

// The send side

DialogDependencies dialogDependencies(AppContext& context) {
  // The locale goes in by dereference and must be there; the navigator and the animations may be
  // null.
  return DialogDependencies{context.navigator.get(), *context.locale, context.animations.get()};
}

OpenFileDialogDependencies openFileDialogDependencies(AppContext& context) {
  return OpenFileDialogDependencies{dialogDependencies(context), context.plugins};
}

FavoriteDialogDependencies favoriteDialogDependencies(AppContext& context) {
  return FavoriteDialogDependencies{dialogDependencies(context), context.settings.get(),
                                    context.favorites.get(), context.isolates.get()};
}

ScanButton::Dependencies scanButtonDependencies(AppContext& context) {
  // A scan outlives the screen that started it: it reads the context when it runs.
  AppContext* owner = &context;
  // Each value is read at the time of the scan, so a port changed after the button was made counts
  // for the next one. Without settings the scan gets port 0 and https on.
  ScanSettings scanSettings{
      [owner] { return owner->settings ? owner->settings->state().port : 0; },
      [owner] { return owner->settings ? owner->settings->state().https : true; },
      [owner] {
        // Both branches give a vector by value, so a scan works on its own copy of the addresses
        // even if the service's state changes meanwhile.
        return owner->localIp ? owner->localIp->state().localIps : std::vector<QString>{};
      },
  };
  return ScanButton::Dependencies{*context.locale, context.nearbyDevices.get(),
                                  context.localIp.get(), context.animations.get(),
                                  std::move(scanSettings)};
}

ApkPickerPage::Dependencies apkPickerPageDependencies(AppContext& context) {
  AppContext* owner = &context;
  // The listings are made on first use and kept when the picker closes.
  auto lists = [owner]() -> ApkListCache& {
    // The first call makes the cache from the plug-in set at that time, and later calls return the
    // same object. The explicit reference return type matters: without it the lambda would return
    // by value. The reference is good for as long as the context keeps the cache.
    if (!owner->apkLists)
      owner->apkLists = std::make_unique<ApkListCache>(owner->plugins.installedApps);
    return *owner->apkLists;
  };
  return ApkPickerPage::Dependencies{context.navigator.get(), *context.locale,
                                     context.selectedSendingFiles, std::move(lists),
                                     context.apkSizes};
}

PickerDependencies pickerDependencies(AppContext& context) {
  return PickerDependencies{dialogDependencies(context), context.plugins,
                            context.selectedSendingFiles, context.pageRoutes,
                            apkPickerPageDependencies(context)};
}

SelectedFilesPage::Dependencies selectedFilesPageDependencies(AppContext& context) {
  return SelectedFilesPage::Dependencies{context.navigator.get(), *context.locale,
                                         context.selectedSendingFiles, context.plugins};
}

SendTab::Dependencies sendTabDependencies(AppContext& context) {
  // These values are matched by position, so a change to the order of the struct's fields has to
  // be repeated here.
  return SendTab::Dependencies{context.navigator.get(),
                               *context.locale,
                               context.animations.get(),
                               context.plugins,
                               context.nearbyDevices.get(),
                               context.favorites.get(),
                               context.selectedSendingFiles,
                               context.send,
                               scanButtonDependencies(context),
                               pickerDependencies(context),
                               selectedFilesPageDependencies(context)};
}

SendPage::Dependencies sendPageDependencies(AppContext& context) {
  return SendPage::Dependencies{
      context.navigator.get(),  *context.locale,      context.animations.get(),
      context.plugins,          context.send,         context.favorites.get(),
      context.deviceInfo.get(), context.server.get(), context.localIp.get(),
      context.security.get()};
}

HomePage::Dependencies homePageDependencies(AppContext& context) {
  return HomePage::Dependencies{context.navigator.get(), *context.locale, context.pageRoutes,
                                context.plugins, context.selectedSendingFiles};
}

// The receive side and the settings

ReceiveTab::Dependencies receiveTabDependencies(AppContext& context) {
  // From here on most sets name their fields. The names must follow the order of declaration in
  // the struct, and a field left out takes its default.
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
  // The receive page is given the address of this same selection, so a change made on the options
  // page is seen there too.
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
  // `animations` is the address of the context's own smart pointer, unlike the plain pointer
  // handed to the send page. The progress page therefore sees an animation service that is set or
  // replaced after this call.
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
            return showCancelSessionDialog(dialogDependencies(context), opened);
          },
      .showError =
          [&context](QString message) { showErrorDialog(dialogDependencies(context), message); },
      .showCannotOpen = cannotOpenOf(context)};
}

SettingsTabController::Dependencies settingsTabControllerDependencies(AppContext& context) {
  SettingsTabController::Dependencies dependencies;
  dependencies.settings = context.settings.get();
  dependencies.server = context.server.get();
  dependencies.isolates = context.isolates.get();
  dependencies.localIp = context.localIp.get();
  dependencies.deviceInfo = context.deviceInfo.get();
  // Only std::logic_error counts as an answer here. Another exception leaves this function, and
  // the settings tab is not built.
  try {
    dependencies.dynamicColors = context.dynamicColors.available();
  } catch (const std::logic_error&) {
    // Start-up did not read the colours (a context built without it): none to offer.
    dependencies.dynamicColors = false;
  }
  // Entries already set in the context win; otherwise each call makes a new object for the
  // system's own.
  dependencies.shellEntries =
      context.shellEntries ? context.shellEntries : std::make_shared<SystemShellEntries>();
  DeviceInfoService* deviceInfo = context.deviceInfo.get();
  // The platform information is taken once, from the service if there is one, and copied into the
  // alias generator below. Drawing a new alias then needs neither the service nor the context.
  const DeviceInfoResult platformInfo = deviceInfo ? deviceInfo->platformInfo() : getDeviceInfo();
  dependencies.randomAlias = [platformInfo] {
    return generateRandomAlias([platformInfo] { return platformInfo; });
  };
  dependencies.hostName = [] { return QSysInfo::machineHostName(); };
  std::shared_ptr<Navigator> navigator = context.navigator;
  std::shared_ptr<PageRoutes> routes = context.pageRoutes;
  // The captures belong to the lambda object and not to the coroutine's frame, so they are read
  // only before the co_await. After it the lambda may be gone; `pushed` is a local and lives in
  // the frame.
  dependencies.openLanguagePage = [navigator, routes]() -> QCoro::Task<void> {
    if (!navigator || !routes || !routes->language) co_return;
    std::unique_ptr<ScreenRoute> route = routes->language();
    // The factory answers null when the context has no settings.
    if (!route) co_return;
    // Ownership moves to the navigator, so only a QPointer is kept, which turns null if the route
    // is deleted. The task goes on until the route has ended, which lets a caller wait for the
    // user to leave the language page.
    QPointer<ScreenRoute> pushed = navigator->push(std::move(route));
    co_await untilEnded(pushed);
  };
  dependencies.showError = [snackbar = snackbarOf(context)](QPointer<QWidget> screen,
                                                            QString text) {
    // This check is needed because the snackbar function would pass a null page on to a set entry.
    if (screen) snackbar(screen, std::move(text));
  };
  return dependencies;
}

NewSettingsTab::Dependencies settingsTabDependencies(AppContext& context) {
  // The controller's part is put together anew on each call, so the colours and platform
  // information are those at the time the tab is made.
  return NewSettingsTab::Dependencies{
      .controller = settingsTabControllerDependencies(context),
      .locale = context.locale.get(),
      .navigator = context.navigator.get(),
      .urlLauncher = context.plugins.urlLauncher,
      .showEncryptionDisabled =
          [&context] {
            static_cast<void>(openEncryptionDisabledNotice(dialogDependencies(context)));
          },
  };
}

}  // namespace bryndle
