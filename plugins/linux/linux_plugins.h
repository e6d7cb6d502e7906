#pragma once

#include <QWidget>

#include <memory>

namespace bryndle::engine {
class PluginRegistry;
}

namespace bryndle::plugins {

class WindowFramePlugin;
class ConnectivityPlugin;
class DropTargetPlugin;
class AccentColorsPlugin;
class FileDialogsPlugin;
class GalleryPlugin;
class FolderOpenerPlugin;
class ClipboardPlugin;
class PermissionsPlugin;
class ScreenInfoPlugin;
class TrayPlugin;
class ContentUrisPlugin;
class UrlLauncherPlugin;
class WindowManagerPlugin;
class TaskbarPlugin;
class InstalledAppsPlugin;

// The Linux plug-ins of the program, owned for the life of the runner's main window.
class LinuxPlugins {
 public:
  explicit LinuxPlugins(QWidget* window);
  ~LinuxPlugins();

  // Registers every plug-in under its name, in the order the application expects; call once,
  // before the engine attaches its view to the window.
  void registerAll(engine::PluginRegistry& registry);

 private:
  std::unique_ptr<WindowFramePlugin> windowFrame_;
  std::unique_ptr<ConnectivityPlugin> connectivity_;
  std::unique_ptr<DropTargetPlugin> dropTarget_;
  std::unique_ptr<AccentColorsPlugin> accentColors_;
  std::unique_ptr<FileDialogsPlugin> fileDialogs_;
  std::unique_ptr<GalleryPlugin> gallery_;
  std::unique_ptr<FolderOpenerPlugin> folderOpener_;
  std::unique_ptr<ClipboardPlugin> clipboard_;
  std::unique_ptr<PermissionsPlugin> permissions_;
  std::unique_ptr<ScreenInfoPlugin> screenInfo_;
  std::unique_ptr<TrayPlugin> tray_;
  std::unique_ptr<ContentUrisPlugin> contentUris_;
  std::unique_ptr<UrlLauncherPlugin> urlLauncher_;
  std::unique_ptr<WindowManagerPlugin> windowManager_;
  std::unique_ptr<TaskbarPlugin> taskbar_;
  std::unique_ptr<InstalledAppsPlugin> installedApps_;
};

}  // namespace bryndle::plugins
