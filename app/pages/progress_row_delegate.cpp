/*
 * Paints a row of the transfer list directly from the model's state, with no widgets behind it.
 * paint() works from left to right: the picture square, then two stacked halves with the name
 * above and the bar or status below, then a strip for the retry arrow when the row has one. The
 * helpers at the top turn a row's state into words and a colour. Colours and texts are fetched
 * again on every paint, so a repaint is enough to show a new theme or language.
 */
#include "pages/progress_row_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "common/util/peer_text.h"
#include "config/foundation/color_scheme.h"
#include "config/foundation/theme.h"
#include "gen/locale_settings.h"
#include "pages/progress_files_model.h"
#include "widget/file_size.h"
#include "widget/icons.h"
#include "widget/shown_text.h"
#include "widget/thumbnail_cache.h"

namespace bryndle {
namespace {

// Smaller than the square it sits in: the icon is inset by (50 - 32) / 2 = 9 pixels on the left
// and top.
constexpr int kThumbnailIcon = 32;
constexpr int kThumbnailRadius = 10;

// The order of the tests matters: saved to the gallery wins over canceled, and both win over the
// file's own status. A canceled file whose status is still `sending` therefore reads as canceled.
// Plain `sending` gives an empty text because paint() draws the bar in its place.
QString statusText(const ProgressRowState& state, const Translations& t) {
  if (state.savedToGallery) return t.progressPage().savedToGallery();
  if (state.canceled) return t.progressPage().canceled();
  switch (state.status) {
    case FileStatus::queue:
      return t.progressPage().queue();
    case FileStatus::skipped:
      return t.general().skipped();
    case FileStatus::sending:
      return QString();
    case FileStatus::failed:
      return t.general().error();
    case FileStatus::finished:
      return t.general().done();
  }
  // Reached only by a value outside the listed ones. With no default label above, a compiler can
  // warn when a new status is left out.
  return QString();
}

// Canceled is tested first, as in statusText(), so a canceled file that also failed is gray and
// not orange. Being saved to the gallery has no colour of its own: such a row takes the colour of
// its status.
QColor statusColor(const ProgressRowState& state) {
  if (state.canceled) return Qt::gray;
  switch (state.status) {
    case FileStatus::skipped:
      return Qt::gray;
    case FileStatus::failed:
      return QColor(kWarningOrange);
    default:
      return appColorScheme().primary;
  }
}

}  // namespace

ProgressRowDelegate::ProgressRowDelegate(const LocaleSettings& texts, ThumbnailCache& thumbnails,
                                         QObject* parent)
    : QStyledItemDelegate(parent), texts_(texts), thumbnails_(thumbnails) {}

QSize ProgressRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // No width of its own: the list gives each row its viewport's width and the row is drawn to
  // it. A width read off option.rect is the last layout's, which made the list scroll sideways
  // once its vertical scroll bar took room.
  return QSize(0, kRowHeight);
}

void ProgressRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  // The cast is unchecked: the view must use a ProgressFilesModel directly. With a proxy model in
  // between, index.model() would be another type and the row numbers could differ too.
  const auto* model = static_cast<const ProgressFilesModel*>(index.model());
  const ProgressRowState state = model->rowState(index.row());
  const ProgressFile& file = model->files().at(static_cast<std::size_t>(index.row()));
  const Translations t = texts_.translations();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // Six pixels off the top and bottom leave 52 of the row's 64, so the 50 pixel picture fits with
  // one pixel to spare above and below.
  const QRect row = option.rect.adjusted(0, 6, 0, -6);
  const QColor text = option.palette.color(QPalette::WindowText);
  drawThumbnail(painter,
                QRect(row.left(), row.top() + (row.height() - kThumbnailEdge) / 2, kThumbnailEdge,
                      kThumbnailEdge),
                file, state);
  // Text and bar share these two edges. The retry strip is taken off the right one, so neither
  // runs under the arrow. For a 400 pixel row starting at 0 with a retry arrow, left is 60 and
  // right is 399 - 44 = 355.
  const int left = row.left() + kThumbnailEdge + 10;
  const int right = row.right() - (state.canRetry ? kRetryWidth : 0);
  const QRect top(left, row.top(), right - left, row.height() / 2);
  const QRect bottom(left, row.top() + row.height() / 2, right - left, row.height() / 2);
  // The size is measured first and the name is shortened to what remains, so a long name loses its
  // own end and not the size. On a very narrow row the remainder would be negative, hence the
  // floor of 0.
  const QString size = QStringLiteral(" (") + asReadableFileSize(file.size) + u')';
  const QFontMetrics metrics(option.font);
  const QString name = elidedShownText(metrics, displayPeerText(state.name), Qt::ElideRight,
                                       std::max(0, top.width() - metrics.horizontalAdvance(size)));
  painter->setPen(text);
  painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter, name + size);
  // The same precedence as in statusText(): a file that is saved or canceled shows its word even
  // while its status is still `sending`.
  if (state.status == FileStatus::sending && !state.savedToGallery && !state.canceled) {
    const QRectF bar(bottom.left(), bottom.center().y() - 5, bottom.width(), 10);
    painter->setPen(Qt::NoPen);
    painter->setBrush(appColorScheme().surfaceVariant);
    painter->drawRoundedRect(bar, 5, 5);
    painter->setBrush(appColorScheme().primary);
    // The filled part is drawn over the full track. With a track of 200 pixels, a progress of 0.25
    // fills 50.
    painter->drawRoundedRect(
        QRectF(bar.left(), bar.top(), bar.width() * state.progress, bar.height()), 5, 5);
  } else {
    painter->setPen(statusColor(state));
    const QString status = statusText(state, t);
    painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, status);
    // The mark follows the measured end of the status text, so its place shifts with the language.
    // Half its 18 pixels is taken off the centre to align it.
    if (state.errorMessage) {
      const int x = bottom.left() + metrics.horizontalAdvance(status) + 6;
      painter->drawPixmap(x, bottom.center().y() - 9,
                          materialIconPixmap(MaterialIcon::info, 18, QColor(kWarningOrange),
                                             painter->device()->devicePixelRatioF()));
    }
  }
  // The 24 pixel arrow starts 10 pixels into the 44 pixel strip, which leaves about the same
  // margin after it.
  if (state.canRetry) {
    painter->drawPixmap(row.right() - kRetryWidth + 10, row.center().y() - 12,
                        materialIconPixmap(MaterialIcon::refresh, 24, text,
                                           painter->device()->devicePixelRatioF()));
  }
  painter->restore();
}

// As the file thumbnails elsewhere: a rounded square with the picture covering it, or the
// type's icon in its middle while there is no picture.
void ProgressRowDelegate::drawThumbnail(QPainter* painter, const QRect& square,
                                        const ProgressFile& file,
                                        const ProgressRowState& state) const {
  const ColorScheme& colors = appColorScheme();
  QPainterPath frame;
  frame.addRoundedRect(QRectF(square), kThumbnailRadius, kThumbnailRadius);
  painter->fillPath(frame, colors.secondaryContainer);
  std::optional<QImage> picture;
  if (state.thumbnail || state.thumbnailPath) {
    // The key names the source as well as the file, so a preview and a picture from a path, or
    // pictures from two paths, have separate keys. A preview takes precedence. The path is
    // dereferenced only without one, when the enclosing test guarantees that it is set.
    const QString key = file.id + (state.thumbnail ? QStringLiteral("|preview")
                                                   : QStringLiteral("|") + *state.thumbnailPath);
    picture = thumbnails_.picture({key, state.thumbnail, state.thumbnailPath});
  }
  if (picture && !picture->isNull()) {
    // A save of its own, so that the rounded clip ends with the picture and does not cut off what
    // paint() draws next.
    painter->save();
    painter->setClipPath(frame);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Scales until the shorter side fills the square and lets the clip cut the rest. A 200 by 100
    // picture becomes 100 by 50, and 25 pixels are lost on each side.
    const QSizeF cover = picture->deviceIndependentSize().scaled(QSizeF(square.size()),
                                                                 Qt::KeepAspectRatioByExpanding);
    painter->drawImage(
        QRectF(QPointF(square.center()) - QPointF(cover.width() / 2, cover.height() / 2), cover),
        *picture);
    painter->restore();
    return;
  }
  painter->drawPixmap(
      square.left() + (kThumbnailEdge - kThumbnailIcon) / 2,
      square.top() + (kThumbnailEdge - kThumbnailIcon) / 2,
      materialIconPixmap(fileTypeIcon(file.fileType), kThumbnailIcon, colors.onSecondaryContainer,
                         painter->device()->devicePixelRatioF()));
}

}  // namespace bryndle
