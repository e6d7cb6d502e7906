#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <vector>

#include "gen/translations.h"
#include "model/cross_file.h"
#include "widget/icons.h"

namespace bryndle {

class LocaleSettings;
class SelectedSendingFilesNotifier;

// What kind of file an item's extension names, for its row in the selection.
enum class ItemKind { pdf, word, excel, powerPoint, archive, video, audio, image, text, other };

// The part of the name after its last ".", lower-cased; the whole name without a ".".
QString itemExtension(const QString& name);
ItemKind itemKindOf(const QString& name);
QString itemKindText(const Translations& texts, ItemKind kind);
// The picture of a kind that has no thumbnail: an icon on a coloured square.
MaterialIcon itemKindIcon(ItemKind kind);
QColor itemKindColour(ItemKind kind);

// The selection of items to send as a list model, one row per item, following the service
// in place (a change resets the model). Thousands of items cost one row each only when shown.
class SelectedItemsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { kindTextRole = Qt::UserRole + 1, sizeTextRole, itemRole, pictureRole };

  SelectedItemsModel(SelectedSendingFilesNotifier& selection, const LocaleSettings& locale,
                     QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const std::vector<CrossFile>& items() const { return items_; }

 private:
  QPixmap pictureOf(const CrossFile& item) const;

  const LocaleSettings& locale_;
  std::vector<CrossFile> items_;
  // Thumbnails of pictures, decoded small once each, by path.
  mutable QHash<QString, QPixmap> thumbnails_;
};

// Rows of 64 pixels: a 40 × 40 picture, the name and its kind on one line each (cut with an
// ellipsis), and the size on the right. Plain text only.
class SelectedItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Space kept free on the right for buttons laid over the row (the selected files page).
  void setTrailingSpace(int pixels) { trailing_ = pixels; }

 private:
  int trailing_ = 0;
};

}  // namespace bryndle
