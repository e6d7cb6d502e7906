#pragma once

#include <QMap>
#include <stdexcept>

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace bryndle::plugins {

// One picture or video of the media library.
struct MediaAsset {
  QString id{};
  QString title{};
  bool isVideo = false;
  // The asset's full-size file.
  QString filePath{};

  bool operator==(const MediaAsset&) const = default;
};

// What the media-library picker is opened with: the most items one may choose, and its texts
// by key ("confirm", "emptyList", ...), since the picker shows the application's language.
struct MediaPickerRequest {
  int maxAssets = 999;
  QMap<QString, QString> texts{};
};

// Saving a received picture or video into the platform's gallery.
class GalleryPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Whether this platform has a gallery at all.
  virtual bool isAvailable() const = 0;
  // Copies the file into the gallery; false when it could not.
  virtual bool save(const QString& path) = 0;
  // Opens the library's picker for pictures and videos over `parent`'s window, never
  // blocking: `done` gets the chosen assets, or nothing when the user cancelled.
  using MediaPicked = std::function<void(std::optional<std::vector<MediaAsset>>)>;
  virtual void pickMedia(QWidget* parent, MediaPickerRequest request, MediaPicked done) = 0;
  // Clears the media library's cache of file copies. Throws where there is no media library.
  virtual void clearFileCache() {
    throw std::runtime_error("There is no media library on this platform");
  }
};

}  // namespace bryndle::plugins
