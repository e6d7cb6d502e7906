/*
 * Fills the application's table of plug-in pointers by asking the engine's registry for each one
 * by name, as the interface the application calls through. The result is a snapshot: a plug-in
 * registered after the call does not appear in a table already returned, so registration has to
 * come first.
 */
#include "plugins/desktop_plugins.h"

#include "engine/plugin_registry.h"
#include "plugins/plugin_names.h"

namespace bryndle::plugins {

DesktopPlugins DesktopPlugins::fromRegistry(const engine::PluginRegistry* registry) {
  DesktopPlugins found;
  if (!registry) return found;
  // The interface and the name in each line belong together. Registration stores a LinuxTray under
  // the tray name, for example, and it is read back here as a TrayPlugin.
  found.windowFrame = registry->get<WindowFramePlugin>(plugin_names::windowFrame);
  found.connectivity = registry->get<ConnectivityPlugin>(plugin_names::connectivity);
  found.dropTarget = registry->get<DropTargetPlugin>(plugin_names::dropTarget);
  found.accentColors = registry->get<AccentColorsPlugin>(plugin_names::accentColors);
  found.fileDialogs = registry->get<FileDialogsPlugin>(plugin_names::fileDialogs);
  found.gallery = registry->get<GalleryPlugin>(plugin_names::gallery);
  found.folderOpener = registry->get<FolderOpenerPlugin>(plugin_names::folderOpener);
  found.clipboard = registry->get<ClipboardPlugin>(plugin_names::clipboard);
  found.permissions = registry->get<PermissionsPlugin>(plugin_names::permissions);
  found.screenInfo = registry->get<ScreenInfoPlugin>(plugin_names::screenInfo);
  found.tray = registry->get<TrayPlugin>(plugin_names::tray);
  found.contentUris = registry->get<ContentUrisPlugin>(plugin_names::contentUris);
  found.urlLauncher = registry->get<UrlLauncherPlugin>(plugin_names::urlLauncher);
  found.windowManager = registry->get<WindowManagerPlugin>(plugin_names::windowManager);
  found.taskbar = registry->get<TaskbarPlugin>(plugin_names::taskbar);
  found.installedApps = registry->get<InstalledAppsPlugin>(plugin_names::installedApps);
  return found;
}

}  // namespace bryndle::plugins
