#pragma once

#include "plugins/file_dialogs_plugin.h"

namespace bryndle::plugins {

// Qt's file dialogs, opened window-modal with open().
class LinuxFileDialogs final : public FileDialogsPlugin {
 public:
  using FileDialogsPlugin::FileDialogsPlugin;
  void open(QWidget* parent, FileDialogRequest request, Done done) override;
};

}  // namespace bryndle::plugins
