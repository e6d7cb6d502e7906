#pragma once

#include <QMetaObject>

#include "plugins/gallery_plugin.h"

namespace bryndle::plugins {

// Desktops have no gallery: received pictures stay in the destination folder.
class LinuxGallery final : public GalleryPlugin {
 public:
  using GalleryPlugin::GalleryPlugin;
  bool isAvailable() const override { return false; }
  bool save(const QString&) override { return false; }
  // No library to pick from: the picker closes at once, as if cancelled.
  void pickMedia(QWidget*, MediaPickerRequest, MediaPicked done) override {
    QMetaObject::invokeMethod(
        this,
        [done = std::move(done)] {
          if (done) done(std::nullopt);
        },
        Qt::QueuedConnection);
  }
};

}  // namespace bryndle::plugins
