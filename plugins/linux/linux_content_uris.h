#pragma once

#include "plugins/content_uris_plugin.h"

namespace bryndle::plugins {

// Linux hands over files by path only: no path is a content URI.
class LinuxContentUris final : public ContentUrisPlugin {
 public:
  using ContentUrisPlugin::ContentUrisPlugin;
  bool isContentUri(const QString&) const override { return false; }
};

}  // namespace bryndle::plugins
