#pragma once

#include "plugins/drop_target_plugin.h"

namespace bryndle::plugins {

// Accepts drags that carry URLs on every attached widget and reports them.
class LinuxDropTarget final : public DropTargetPlugin {
 public:
  using DropTargetPlugin::DropTargetPlugin;
  void attach(QWidget* target) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace bryndle::plugins
