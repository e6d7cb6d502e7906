#pragma once

#include "plugins/file_dialogs_plugin.h"

namespace bryndle::plugins {

// Qt's file dialogs, opened window-modal with open(). A dialog asked for no folder opens where
// the last one was left, the first in the home folder: Qt's own default is the working folder,
// which for a program started from a menu or the tray means nothing to the user.
class LinuxFileDialogs final : public FileDialogsPlugin {
 public:
  using FileDialogsPlugin::FileDialogsPlugin;
  void open(QWidget* parent, FileDialogRequest request, Done done) override;

 private:
  QString lastDirectory_;
};

}  // namespace bryndle::plugins
