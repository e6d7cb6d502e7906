#pragma once

#include "plugins/screen_info_plugin.h"

namespace bryndle::plugins {

// The screens as QGuiApplication lists them.
class LinuxScreenInfo final : public ScreenInfoPlugin {
 public:
  using ScreenInfoPlugin::ScreenInfoPlugin;
  std::vector<ScreenInfo> screens() const override;
};

}  // namespace bryndle::plugins
