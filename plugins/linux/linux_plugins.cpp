/*
 * Creates the Linux implementations of the plug-ins and lends them to the engine's registry.
 * LinuxPlugins owns the objects, while the registry receives plain pointers, which
 * DesktopPlugins::fromRegistry later copies out by the same names. The object must therefore
 * outlive every use of those pointers.
 */
#include "plugins/linux/linux_plugins.h"

#include "engine/plugin_registry.h"
#include "plugins/linux/linux_accent_colors.h"
#include "plugins/linux/linux_clipboard.h"
#include "plugins/linux/linux_connectivity.h"
#include "plugins/linux/linux_content_uris.h"
#include "plugins/linux/linux_drop_target.h"
#include "plugins/linux/linux_file_dialogs.h"
#include "plugins/linux/linux_folder_opener.h"
#include "plugins/linux/linux_gallery.h"
#include "plugins/linux/linux_installed_apps.h"
#include "plugins/linux/linux_permissions.h"
#include "plugins/linux/linux_screen_info.h"
#include "plugins/linux/linux_taskbar.h"
#include "plugins/linux/linux_tray.h"
#include "plugins/linux/linux_url_launcher.h"
#include "plugins/linux/linux_window_frame.h"
#include "plugins/linux/linux_window_manager.h"
#include "plugins/plugin_names.h"

namespace bryndle::plugins {

// No parent is passed to the plug-ins other than the window manager, which gets the window.
// Members are destroyed in reverse order of declaration, installedApps_ first and windowFrame_
// last. Constructing LinuxConnectivity already tries to load Qt's network backend.
LinuxPlugins::LinuxPlugins(QWidget* window)
    : windowFrame_(std::make_unique<LinuxWindowFrame>()),
      connectivity_(std::make_unique<LinuxConnectivity>()),
      dropTarget_(std::make_unique<LinuxDropTarget>()),
      accentColors_(std::make_unique<LinuxAccentColors>()),
      fileDialogs_(std::make_unique<LinuxFileDialogs>()),
      gallery_(std::make_unique<LinuxGallery>()),
      folderOpener_(std::make_unique<LinuxFolderOpener>()),
      clipboard_(std::make_unique<LinuxClipboard>()),
      permissions_(std::make_unique<LinuxPermissions>()),
      screenInfo_(std::make_unique<LinuxScreenInfo>()),
      tray_(std::make_unique<LinuxTray>()),
      contentUris_(std::make_unique<LinuxContentUris>()),
      urlLauncher_(std::make_unique<LinuxUrlLauncher>()),
      windowManager_(std::make_unique<LinuxWindowManager>(window)),
      taskbar_(std::make_unique<LinuxTaskbar>()),
      installedApps_(std::make_unique<LinuxInstalledApps>()) {}

// Defined here because the header only forward-declares the interfaces: unique_ptr needs the
// complete types to delete them.
LinuxPlugins::~LinuxPlugins() = default;

void LinuxPlugins::registerAll(engine::PluginRegistry& registry) {
  using namespace plugin_names;
  // The plain identifier is the name constant from plugin_names, and the one with the trailing
  // underscore is the member. get() leaves ownership with this object.
  registry.registerPlugin(windowFrame, windowFrame_.get());
  registry.registerPlugin(connectivity, connectivity_.get());
  registry.registerPlugin(dropTarget, dropTarget_.get());
  registry.registerPlugin(accentColors, accentColors_.get());
  registry.registerPlugin(fileDialogs, fileDialogs_.get());
  registry.registerPlugin(gallery, gallery_.get());
  registry.registerPlugin(folderOpener, folderOpener_.get());
  registry.registerPlugin(clipboard, clipboard_.get());
  registry.registerPlugin(permissions, permissions_.get());
  registry.registerPlugin(screenInfo, screenInfo_.get());
  registry.registerPlugin(tray, tray_.get());
  registry.registerPlugin(contentUris, contentUris_.get());
  registry.registerPlugin(urlLauncher, urlLauncher_.get());
  registry.registerPlugin(windowManager, windowManager_.get());
  registry.registerPlugin(taskbar, taskbar_.get());
  registry.registerPlugin(installedApps, installedApps_.get());
}

}  // namespace bryndle::plugins
