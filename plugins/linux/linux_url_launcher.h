#pragma once

#include "plugins/url_launcher_plugin.h"

namespace bryndle::plugins {

// QDesktopServices: the desktop's default program for the link or file.
class LinuxUrlLauncher final : public UrlLauncherPlugin {
 public:
  using UrlLauncherPlugin::UrlLauncherPlugin;
  bool launch(const QUrl& url) override;
};

}  // namespace bryndle::plugins
