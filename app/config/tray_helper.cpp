/*
 * Puts an icon with a two-entry menu in the system tray and moves the window between the desktop
 * and the tray. The menu speaks in string keys: `initTray` writes them with `trayEntryKey`, and
 * `trayEntryOfKey` turns a chosen one back into an entry. Nothing is remembered here between
 * calls; the plug-ins come in as pointers that may be null, and the caller's `sleep` service
 * records whether the window was put away.
 */
#include "config/tray_helper.h"

#include <QFileInfo>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/traced_error.h"
#include "gen/translations.h"
#include "pages/page_images.h"
#include "plugins/tray_plugin.h"
#include "plugins/window_manager_plugin.h"

namespace bryndle {
namespace {

const QString kFlatpakIconName = QStringLiteral("com.vantor.bryndle-tray");
const QString kLogoAsset = QStringLiteral("assets/img/logo-256.png");

Logger trayLogger() { return Logger(logger_names::trayHelper); }

}  // namespace

QString trayEntryKey(TrayEntry entry) {
  return entry == TrayEntry::open ? QStringLiteral("open") : QStringLiteral("close");
}

std::optional<TrayEntry> trayEntryOfKey(const QString& key) {
  // Compares against `trayEntryKey` so that both directions share one spelling. An entry missing
  // from this list would never be recognised, and an unknown key such as "quit" gives nullopt.
  for (TrayEntry entry : {TrayEntry::open, TrayEntry::close}) {
    if (trayEntryKey(entry) == key) return entry;
  }
  return std::nullopt;
}

QIcon trayIcon(bool inFlatpak) {
  if (inFlatpak) return QIcon::fromTheme(kFlatpakIconName);
  return QIcon(pageImage(QStringLiteral("logo"), QSize(256, 256), std::nullopt, 1.0));
}

void initTray(plugins::TrayPlugin* tray, const Translations& texts,
              const PlatformEnvironment& environment) {
  if (!checkPlatformHasTray(environment) || checkPlatform({TargetPlatform::MacOS}, environment))
    return;
  std::optional<QString> failure;
  try {
    // Thrown inside the try, so that a missing plug-in ends in the same logged warning as a call
    // that fails.
    if (!tray) throw std::runtime_error("no tray plug-in");
    const bool onLinux = checkPlatform({TargetPlatform::Linux}, environment);
    // Flatpak places this file in the root of each sandbox, so its presence tells that the program
    // runs in one.
    const bool inFlatpak = onLinux && QFileInfo::exists(QStringLiteral("/.flatpak-info"));
    if (onLinux) {
      trayLogger().info(QStringLiteral("Using \"%1\" as path of system tray icon")
                            .arg(inFlatpak ? kFlatpakIconName : kLogoAsset));
    }
    tray->setIcon(trayIcon(inFlatpak));
    tray->setMenu({{trayEntryKey(TrayEntry::open), texts.tray().open()},
                   {trayEntryKey(TrayEntry::close), texts.tray().close()}});
    if (!onLinux) tray->setToolTip(texts.app().title());
    tray->show();
  } catch (...) {
    failure = currentExceptionText();
  }
  if (failure) trayLogger().warning(QStringLiteral("Failed to init tray"), *failure);
}

void showFromTray(plugins::WindowManagerPlugin* windowManager, Service<bool>& sleep) {
  if (windowManager) {
    windowManager->show();
    windowManager->focus();
  }
  // Set even without a window manager, so the flag follows the request and not the window.
  sleep.setState(false);
}

void hideToTray(plugins::WindowManagerPlugin* windowManager, const plugins::TrayPlugin* tray,
                Service<bool>& sleep) {
  if (windowManager) {
    if (tray && tray->isAvailable()) {
      windowManager->hide();
    } else {
      // Hidden with no tray icon, nothing could bring the window back.
      trayLogger().warning(
          QStringLiteral("No system tray: minimising the window instead of hiding it"));
      if (!windowManager->isVisible()) windowManager->show();
      windowManager->minimize();
    }
  }
  sleep.setState(true);
}

void destroyTray(plugins::TrayPlugin* tray, const PlatformEnvironment& environment) {
  if (checkPlatform({TargetPlatform::Linux}, environment)) return;
  if (tray) tray->hide();
}

}  // namespace bryndle
