#pragma once

#include <QString>

#include <array>

namespace bryndle::plugins {

// The names under which the runner registers the desktop plug-ins, in the order it must
// register them: the window frame first, taskbar progress last.
namespace plugin_names {
inline const QString windowFrame = QStringLiteral("windowFrame");
inline const QString connectivity = QStringLiteral("connectivity");
inline const QString dropTarget = QStringLiteral("dropTarget");
inline const QString accentColors = QStringLiteral("accentColors");
inline const QString fileDialogs = QStringLiteral("fileDialogs");
inline const QString gallery = QStringLiteral("gallery");
inline const QString folderOpener = QStringLiteral("folderOpener");
inline const QString clipboard = QStringLiteral("clipboard");
inline const QString permissions = QStringLiteral("permissions");
inline const QString screenInfo = QStringLiteral("screenInfo");
inline const QString tray = QStringLiteral("tray");
inline const QString contentUris = QStringLiteral("contentUris");
inline const QString urlLauncher = QStringLiteral("urlLauncher");
inline const QString windowManager = QStringLiteral("windowManager");
inline const QString taskbar = QStringLiteral("taskbar");
// Only phones list installed applications; registered after the window runner's fifteen.
inline const QString installedApps = QStringLiteral("installedApps");
}  // namespace plugin_names

inline std::array<QString, 15> registrationOrder() {
  using namespace plugin_names;
  return {windowFrame, connectivity, dropTarget,  accentColors,  fileDialogs,
          gallery,     folderOpener, clipboard,   permissions,   screenInfo,
          tray,        contentUris,  urlLauncher, windowManager, taskbar};
}

}  // namespace bryndle::plugins
