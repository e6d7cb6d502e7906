#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

#include "common/model/file_type.h"
#include "model/cross_file.h"
#include "widget/icons.h"

namespace bryndle {

// Decodes an image scaled to cover a square of `edge` pixels (times `pixelRatio`), reading
// only what that size needs (QImageReader::setScaledSize). Answers a null image when the
// data is not an image. Safe on any thread.
QImage decodeThumbnail(const QByteArray& bytes, int edge, qreal pixelRatio = 1.0);
QImage decodeThumbnailFile(const QString& path, int edge, qreal pixelRatio = 1.0);

// Draws the frame of FileThumbnail into `frame` (a square) for list rows that paint their own
// items: the picture scaled to cover the square and clipped to its corners, or, without one,
// `icon` at 32 pixels centred on the input fill colour.
void paintThumbnailFrame(QPainter* painter, const QRect& frame, const QPixmap& picture,
                         MaterialIcon icon);

// A square frame (10-pixel corners, the input fill colour behind) showing a picture of a file,
// clipped to cover the square, or the file type's icon (32 pixels, centred) when there is no
// picture or it cannot be decoded. Pictures come from bytes (a peer's or a picker's preview)
// or, for images, from the file at a path; either is decoded on a worker thread, so a large or
// hostile picture never holds up the window.
class FileThumbnail : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDefaultEdge = 50;

  enum class State { icon, loading, image };

  // MemoryThumbnail: `bytes` as a picture.
  static FileThumbnail* fromBytes(QByteArray bytes, FileType type, int edge = kDefaultEdge,
                                  QWidget* parent = nullptr);
  // FilePathThumbnail: the file at `path` when the type is `image`, else the icon.
  static FileThumbnail* fromPath(std::optional<QString> path, FileType type,
                                 int edge = kDefaultEdge, QWidget* parent = nullptr);
  // SmartFileThumbnail: bytes first, then the media-library item (none on the desktop: the
  // icon), then the path.
  static FileThumbnail* smart(std::optional<QByteArray> bytes, std::optional<QString> asset,
                              std::optional<QString> path, FileType type, int edge = kDefaultEdge,
                              QWidget* parent = nullptr);
  static FileThumbnail* fromCrossFile(const CrossFile& file, int edge = kDefaultEdge,
                                      QWidget* parent = nullptr);

  FileType fileType() const { return type_; }
  State state() const { return state_; }
  const QImage& image() const { return image_; }

  QSize sizeHint() const override { return QSize(edge_, edge_); }

 Q_SIGNALS:
  // The decoding ended: with a picture, or with the icon in its place.
  void loaded(bool hasImage);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FileThumbnail(FileType type, int edge, QWidget* parent);
  void startDecoding(std::optional<QByteArray> bytes, std::optional<QString> path);
  void finish(QImage image);

  FileType type_;
  int edge_;
  // App icons (type apk) keep some room around them.
  int imagePadding_ = 0;
  State state_ = State::icon;
  QImage image_;
};

}  // namespace bryndle
