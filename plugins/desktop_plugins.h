#pragma once

#include "plugins/accent_colors_plugin.h"
#include "plugins/clipboard_plugin.h"
#include "plugins/connectivity_plugin.h"
#include "plugins/content_uris_plugin.h"
#include "plugins/drop_target_plugin.h"
#include "plugins/file_dialogs_plugin.h"
#include "plugins/folder_opener_plugin.h"
#include "plugins/gallery_plugin.h"
#include "plugins/installed_apps_plugin.h"
#include "plugins/permissions_plugin.h"
#include "plugins/screen_info_plugin.h"
#include "plugins/taskbar_plugin.h"
#include "plugins/tray_plugin.h"
#include "plugins/url_launcher_plugin.h"
#include "plugins/window_frame_plugin.h"
#include "plugins/window_manager_plugin.h"

namespace bryndle::engine {
class PluginRegistry;
}

namespace bryndle::plugins {

// The desktop plug-ins as the application uses them, looked up once by name. None is owned
// here: the runner keeps them for the life of the process. A plug-in the runner did not
// register stays null, and whoever uses it does without.
struct DesktopPlugins {
  WindowFramePlugin* windowFrame = nullptr;
  ConnectivityPlugin* connectivity = nullptr;
  DropTargetPlugin* dropTarget = nullptr;
  AccentColorsPlugin* accentColors = nullptr;
  FileDialogsPlugin* fileDialogs = nullptr;
  GalleryPlugin* gallery = nullptr;
  FolderOpenerPlugin* folderOpener = nullptr;
  ClipboardPlugin* clipboard = nullptr;
  PermissionsPlugin* permissions = nullptr;
  ScreenInfoPlugin* screenInfo = nullptr;
  TrayPlugin* tray = nullptr;
  ContentUrisPlugin* contentUris = nullptr;
  UrlLauncherPlugin* urlLauncher = nullptr;
  WindowManagerPlugin* windowManager = nullptr;
  TaskbarPlugin* taskbar = nullptr;
  // Phones only: the runner of a desktop may leave it out.
  InstalledAppsPlugin* installedApps = nullptr;

  // Null registry: every plug-in stays null.
  static DesktopPlugins fromRegistry(const engine::PluginRegistry* registry);
};

}  // namespace bryndle::plugins
