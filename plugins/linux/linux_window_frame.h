#pragma once

#include "plugins/window_frame_plugin.h"

namespace bryndle::plugins {

// Asks the window system to move the window, as a drag of its title bar would.
class LinuxWindowFrame final : public WindowFramePlugin {
 public:
  using WindowFramePlugin::WindowFramePlugin;
  void startDrag(QWidget* from) override;
};

}  // namespace bryndle::plugins
