#pragma once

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
};

}  // namespace bryndle::plugins
