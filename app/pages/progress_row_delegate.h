#pragma once

#include <QStyledItemDelegate>

namespace bryndle {

class LocaleSettings;
class ThumbnailCache;
struct ProgressFile;
struct ProgressRowState;

// Draws a row: the file's picture (or its type's icon), the name with its size, and under it
// the bar while the file moves or its status (with an information mark for an error, a retry
// arrow for a failed send file).
class ProgressRowDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kRowHeight = 64;
  // The end of a row that holds the retry arrow: a click there retries the file.
  static constexpr int kRetryWidth = 44;
  // The edge of a row's square picture, the size its thumbnails are decoded to.
  static constexpr int kThumbnailEdge = 50;

  ProgressRowDelegate(const LocaleSettings& texts, ThumbnailCache& thumbnails, QObject* parent);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  void drawThumbnail(QPainter* painter, const QRect& square, const ProgressFile& file,
                     const ProgressRowState& state) const;

  const LocaleSettings& texts_;
  ThumbnailCache& thumbnails_;
};

}  // namespace bryndle
