#pragma once

#include <stdexcept>

#include <QObject>
#include <QString>

namespace bryndle::plugins {

// Saving a received picture or video into the platform's gallery.
class GalleryPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Whether this platform has a gallery at all.
  virtual bool isAvailable() const = 0;
  // Copies the file into the gallery; false when it could not.
  virtual bool save(const QString& path) = 0;
  // Clears the media library's cache of file copies. Throws where there is no media library.
  virtual void clearFileCache() {
    throw std::runtime_error("There is no media library on this platform");
  }
};

}  // namespace bryndle::plugins
