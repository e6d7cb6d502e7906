#pragma once

#include <QIcon>
#include <QString>

#include "core/service.h"
#include "util/platform.h"

namespace bryndle {

class Translations;
namespace plugins {
class TrayPlugin;
class WindowManagerPlugin;
}  // namespace plugins

// The tray menu's entries; an entry's key is its name.
enum class TrayEntry { open, close };
QString trayEntryKey(TrayEntry entry);
std::optional<TrayEntry> trayEntryOfKey(const QString& key);

// The tray icon: the logo, or inside a Flatpak sandbox the icon name the sandbox exports.
QIcon trayIcon(bool inFlatpak);

// Sets up the tray icon, its two-entry menu and (except on Linux) its tooltip. Never throws:
// a failure is logged as a warning and the program goes on without a tray.
void initTray(plugins::TrayPlugin* tray, const Translations& texts,
              const PlatformEnvironment& environment = PlatformEnvironment::current());

// Brings the window back from the tray or from the task bar: shown, un-minimised, raised
// and focused; then the program is awake.
void showFromTray(plugins::WindowManagerPlugin* windowManager, Service<bool>& sleep);

// Hides the window into the tray; then the program is asleep. Where the desktop shows no
// tray the window is minimised instead, so that it can always be reached again.
void hideToTray(plugins::WindowManagerPlugin* windowManager, const plugins::TrayPlugin* tray,
                Service<bool>& sleep);

// Removes the tray icon; on Linux it does nothing, the process's end takes it away.
void destroyTray(plugins::TrayPlugin* tray,
                 const PlatformEnvironment& environment = PlatformEnvironment::current());

}  // namespace bryndle
