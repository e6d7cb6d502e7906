#pragma once

#include "plugins/folder_opener_plugin.h"

namespace bryndle::plugins {

// Opens the folder with the desktop's file manager.
class LinuxFolderOpener final : public FolderOpenerPlugin {
 public:
  using FolderOpenerPlugin::FolderOpenerPlugin;
  bool openFolder(const QString& folder) override;
};

}  // namespace bryndle::plugins
