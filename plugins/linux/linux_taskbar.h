#pragma once

#include "plugins/taskbar_plugin.h"

namespace bryndle::plugins {

// Linux taskbars show no progress of ours: both calls do nothing.
class LinuxTaskbar final : public TaskbarPlugin {
 public:
  using TaskbarPlugin::TaskbarPlugin;
  void setProgress(qint64, qint64) override {}
  void setState(TaskbarState) override {}
};

}  // namespace bryndle::plugins
