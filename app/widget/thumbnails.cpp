/*
 * Decodes pictures to about the size they are shown at and paints them, or a file type's icon, in
 * a rounded square. The static makers pick the source and, where there is one to decode, call
 * startDecoding, which runs the decode on the thread pool. finish then runs on the application's
 * thread and sets the state that paintEvent reads. paintThumbnailFrame draws the same frame
 * without a widget, and paintEvent uses it whenever there is no picture to show.
 */
#include "widget/thumbnails.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include "config/foundation/theme.h"
#include "widget/icons.h"

namespace bryndle {
namespace {

constexpr int kIconSize = 32;
constexpr int kCornerRadius = 10;
// Pictures larger than this (in pixels, before scaling) are not decoded at all.
constexpr qint64 kMaxSourcePixels = 64LL * 1024 * 1024;

QImage decodeFrom(QImageReader& reader, int edge, qreal pixelRatio) {
  // Asked before the pixels are read; the size is invalid when the format cannot tell it in
  // advance.
  const QSize source = reader.size();
  const int target = std::max(1, static_cast<int>(edge * pixelRatio));
  if (source.isValid()) {
    // Widened before multiplying: 50,000 by 50,000 would overflow an int. A picture of 8192 by
    // 8192 is exactly at the limit and still decoded.
    if (qint64(source.width()) * source.height() > kMaxSourcePixels) return QImage();
    // Cover the square: the shorter side becomes the edge.
    QSize scaled = source.scaled(target, target, Qt::KeepAspectRatioByExpanding);
    // Only ever shrinks. With a target of 50, a 4000 by 3000 picture is read at 66 by 50, while a
    // 30 by 20 one is read as it is and enlarged when painted.
    if (scaled.width() < source.width() || scaled.height() < source.height())
      reader.setScaledSize(scaled);
  }
  // Turns the picture as its metadata says. The scaled size covers a square, so it still covers it
  // when the turn swaps width and height.
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return image;
  // No size was known before reading, so the scaling happens here, on the full picture.
  if (!source.isValid()) {
    image = image.scaled(target, target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  }
  return image;
}

}  // namespace

QImage decodeThumbnail(const QByteArray& bytes, int edge, qreal pixelRatio) {
  // QBuffer wants a non-const array; this copy shares the caller's bytes until one of them is
  // changed.
  QByteArray data = bytes;
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&buffer);
  return decodeFrom(reader, edge, pixelRatio);
}

QImage decodeThumbnailFile(const QString& path, int edge, qreal pixelRatio) {
  QImageReader reader(path);
  return decodeFrom(reader, edge, pixelRatio);
}

FileThumbnail::FileThumbnail(FileType type, int edge, QWidget* parent)
    : QWidget(parent), type_(type), edge_(edge) {
  setObjectName(QStringLiteral("fileThumbnail"));
  setFixedSize(edge, edge);
}

FileThumbnail* FileThumbnail::fromBytes(QByteArray bytes, FileType type, int edge,
                                        QWidget* parent) {
  auto* thumbnail = new FileThumbnail(type, edge, parent);
  // Must be set before startDecoding, which takes the padding off the decoded size. An edge of 50
  // gives 12, leaving 26 for the picture; from an edge of 200 on, the padding stays at 50.
  if (type == FileType::apk) thumbnail->imagePadding_ = std::min(50, edge / 4);
  thumbnail->startDecoding(std::move(bytes), std::nullopt);
  return thumbnail;
}

FileThumbnail* FileThumbnail::fromPath(std::optional<QString> path, FileType type, int edge,
                                       QWidget* parent) {
  auto* thumbnail = new FileThumbnail(type, edge, parent);
  // Otherwise the state stays icon and loaded is never emitted.
  if (type == FileType::image && path && !path->isEmpty())
    thumbnail->startDecoding(std::nullopt, std::move(path));
  return thumbnail;
}

FileThumbnail* FileThumbnail::smart(std::optional<QByteArray> bytes, std::optional<QString> asset,
                                    std::optional<QString> path, FileType type, int edge,
                                    QWidget* parent) {
  // Bytes win whatever the type is, so a file that is not an image can still show a preview.
  if (bytes) return fromBytes(std::move(*bytes), type, edge, parent);
  // Media-library items exist only on phones; their thumbnail is the library's own.
  if (asset) return new FileThumbnail(type, edge, parent);
  return fromPath(std::move(path), type, edge, parent);
}

FileThumbnail* FileThumbnail::fromCrossFile(const CrossFile& file, int edge, QWidget* parent) {
  return smart(file.thumbnail, file.asset, file.path, file.fileType, edge, parent);
}

void FileThumbnail::startDecoding(std::optional<QByteArray> bytes, std::optional<QString> path) {
  state_ = State::loading;
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  const int edge = edge_ - 2 * imagePadding_;
  QPointer<FileThumbnail> self(this);
  QThreadPool::globalInstance()->start(
      [self, bytes = std::move(bytes), path = std::move(path), edge, ratio] {
        QImage image = bytes ? decodeThumbnail(*bytes, edge, ratio)
                             : decodeThumbnailFile(path.value_or(QString()), edge, ratio);
        // Makes the pixels count in logical units: at ratio 2, an image 100 pixels wide measures
        // 50 in paintEvent.
        image.setDevicePixelRatio(ratio);
        // Back to the window's thread; a thumbnail that went away meanwhile drops the picture,
        // and so does an application that is ending.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [self, image = std::move(image)]() mutable {
              if (self) self->finish(std::move(image));
            },
            Qt::QueuedConnection);
      });
}

void FileThumbnail::finish(QImage image) {
  image_ = std::move(image);
  // The state is settled before loaded goes out, so a slot that asks for it sees the final one.
  state_ = image_.isNull() ? State::icon : State::image;
  update();
  Q_EMIT loaded(!image_.isNull());
}

void paintThumbnailFrame(QPainter* painter, const QRect& frame, const QPixmap& picture,
                         MaterialIcon icon) {
  // The painter belongs to the caller, so its hints and clip are put back at the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const ColorScheme& colors = appColorScheme();
  QPainterPath outline;
  outline.addRoundedRect(QRectF(frame), kCornerRadius, kCornerRadius);
  painter->fillPath(outline, colors.secondaryContainer);
  if (!picture.isNull()) {
    // Intersecting keeps a clip the caller has already set; replacing it could let a row paint
    // outside its list.
    painter->setClipPath(outline, Qt::IntersectClip);
    // The shorter side fills the frame and the longer one is clipped equally on both sides: a 100
    // by 50 picture in a 50 frame loses 25 left and right.
    const QSizeF cover = picture.deviceIndependentSize().scaled(QSizeF(frame.size()),
                                                                Qt::KeepAspectRatioByExpanding);
    const QRectF target(QRectF(frame).center() - QPointF(cover.width() / 2, cover.height() / 2),
                        cover);
    painter->drawPixmap(target, picture, QRectF(picture.rect()));
  } else {
    // The icon is rendered at the device's ratio so that it stays sharp on a scaled screen.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap drawn = materialIconPixmap(icon, kIconSize, colors.onSecondaryContainer, ratio);
    painter->drawPixmap(QPointF(frame.left() + (frame.width() - kIconSize) / 2.0,
                                frame.top() + (frame.height() - kIconSize) / 2.0),
                        drawn);
  }
  painter->restore();
}

void FileThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Covers loading as well as icon, so the icon stands in until the picture arrives.
  if (state_ != State::image) {
    paintThumbnailFrame(&painter, rect(), QPixmap(), fileTypeIcon(type_));
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const ColorScheme& colors = appColorScheme();
  QPainterPath frame;
  frame.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(frame, colors.secondaryContainer);
  painter.setClipPath(frame);
  // The fill above covers the whole square, but the picture is sized and centred by this padded
  // area.
  const QRectF area =
      QRectF(rect()).adjusted(imagePadding_, imagePadding_, -imagePadding_, -imagePadding_);
  const QSizeF imageSize = image_.deviceIndependentSize();
  const QSizeF cover = imageSize.scaled(area.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF target(area.center() - QPointF(cover.width() / 2, cover.height() / 2), cover);
  painter.drawImage(target, image_);
}

}  // namespace bryndle
