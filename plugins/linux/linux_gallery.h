#pragma once

#include "plugins/gallery_plugin.h"

namespace bryndle::plugins {

// Desktops have no gallery: received pictures stay in the destination folder.
class LinuxGallery final : public GalleryPlugin {
 public:
  using GalleryPlugin::GalleryPlugin;
  bool isAvailable() const override { return false; }
  bool save(const QString&) override { return false; }
};

}  // namespace bryndle::plugins
