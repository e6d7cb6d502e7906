/*
 * Turns the files chosen for sending into list rows. A name's extension decides its kind, and the
 * kind decides the row's text, icon and colour. The model holds a copy of the notifier's items and
 * replaces it inside a model reset when the notifier reports a change. The delegate fetches name,
 * size, kind text and picture from the model by role and paints them itself. Pictures are decoded
 * when a row asks for one and then kept in a cache.
 */
#include "pages/selected_items.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "config/foundation/color_scheme.h"
#include "gen/locale_settings.h"
#include "provider/selected_sending_files_notifier.h"
#include "widget/controls.h"
#include "widget/file_size.h"

namespace bryndle {

QString itemExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

// The table is built at the first call and only read after that. Its keys must be lower case,
// since itemExtension() lowers what is looked up; a key such as "PDF" would never match.
ItemKind itemKindOf(const QString& name) {
  static const QHash<QString, ItemKind> kinds = [] {
    QHash<QString, ItemKind> table;
    const auto add = [&table](std::initializer_list<const char*> extensions, ItemKind kind) {
      for (const char* extension : extensions) table.insert(QString::fromLatin1(extension), kind);
    };
    add({"pdf"}, ItemKind::pdf);
    add({"doc", "docx"}, ItemKind::word);
    add({"xls", "xlsx"}, ItemKind::excel);
    add({"ppt", "pptx"}, ItemKind::powerPoint);
    add({"zip", "rar", "7z"}, ItemKind::archive);
    add({"mp4", "avi", "mov", "mkv"}, ItemKind::video);
    add({"mp3", "wav", "flac", "aac"}, ItemKind::audio);
    add({"jpg", "jpeg", "png", "gif", "bmp", "webp", "svg"}, ItemKind::image);
    add({"txt", "md", "json", "xml", "csv", "log"}, ItemKind::text);
    return table;
  }();
  // An unlisted extension falls back to other. Because a name without a dot is its own extension,
  // a file called just "zip" counts as an archive.
  return kinds.value(itemExtension(name), ItemKind::other);
}

QString itemKindText(const Translations& texts, ItemKind kind) {
  const auto k = texts.sendTab().fileKind();
  // There is no default label, so a compiler that checks switches over enumerations can report a
  // kind added without a text. The return after the switch serves a value outside the enumeration.
  switch (kind) {
    case ItemKind::pdf:
      return k.pdf();
    case ItemKind::word:
      return k.word();
    case ItemKind::excel:
      return k.excel();
    case ItemKind::powerPoint:
      return k.powerPoint();
    case ItemKind::archive:
      return k.archive();
    case ItemKind::video:
      return k.video();
    case ItemKind::audio:
      return k.audio();
    case ItemKind::image:
      return k.image();
    case ItemKind::text:
      return k.text_();
    case ItemKind::other:
      return k.other();
  }
  return k.other();
}

MaterialIcon itemKindIcon(ItemKind kind) {
  switch (kind) {
    case ItemKind::pdf:
      return MaterialIcon::pictureAsPdf;
    case ItemKind::word:
      return MaterialIcon::description;
    case ItemKind::excel:
      return MaterialIcon::tableChart;
    case ItemKind::powerPoint:
      return MaterialIcon::slideshow;
    case ItemKind::archive:
      return MaterialIcon::archive;
    case ItemKind::video:
      return MaterialIcon::videocam;
    case ItemKind::audio:
      return MaterialIcon::audiotrack;
    case ItemKind::image:
      return MaterialIcon::image;
    case ItemKind::text:
      return MaterialIcon::article;
    case ItemKind::other:
      return MaterialIcon::insertDriveFile;
  }
  return MaterialIcon::insertDriveFile;
}

QColor itemKindColour(ItemKind kind) {
  switch (kind) {
    case ItemKind::pdf:
      return QColor(0xF4, 0x43, 0x36);
    case ItemKind::word:
      return QColor(0x21, 0x96, 0xF3);
    case ItemKind::excel:
      return QColor(0x4C, 0xAF, 0x50);
    case ItemKind::powerPoint:
      return QColor(0xFF, 0x98, 0x00);
    case ItemKind::archive:
      return QColor(0x9C, 0x27, 0xB0);
    case ItemKind::video:
      return QColor(0x3F, 0x51, 0xB5);
    case ItemKind::audio:
      return QColor(0xE9, 0x1E, 0x63);
    case ItemKind::image:
    case ItemKind::text:
    case ItemKind::other:
      return QColor(0x9E, 0x9E, 0x9E);
  }
  return QColor(0x9E, 0x9E, 0x9E);
}

// The locale settings are kept by reference and must outlive the model. The connection ends with
// either the notifier or the model, so the captured notifier is still there whenever the lambda
// runs.
SelectedItemsModel::SelectedItemsModel(SelectedSendingFilesNotifier& selection,
                                       const LocaleSettings& locale, QObject* parent)
    : QAbstractListModel(parent), locale_(locale), items_(selection.state()) {
  connect(&selection, &ServiceBase::changed, this, [this, &selection] {
    // The swap has to stay between begin and end, where views drop their indexes and then ask for
    // the new row count. The thumbnails are kept for files that remain selected.
    beginResetModel();
    items_ = selection.state();
    endResetModel();
  });
}

int SelectedItemsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant SelectedItemsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const CrossFile& item = items_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return item.name;
    case Qt::ToolTipRole:
      return literalToolTip(item.name);
    case kindTextRole:
      return itemKindText(locale_.translations(), itemKindOf(item.name));
    case sizeTextRole:
      return asReadableFileSize(item.size);
    case pictureRole:
      return pictureOf(item);
    case itemRole:
      return QVariant::fromValue(item);
    default:
      return {};
  }
}

// Answers a null pixmap for a kind other than image and for an image that does not decode; paint()
// then draws the icon on its coloured square.
QPixmap SelectedItemsModel::pictureOf(const CrossFile& item) const {
  const ItemKind kind = itemKindOf(item.name);
  if (kind == ItemKind::image) {
    const QString key = item.path.value_or(item.name);
    // A null pixmap in the cache is a hit as well, so a file that failed to decode is not tried
    // again at each repaint.
    if (auto found = thumbnails_.constFind(key); found != thumbnails_.constEnd()) return *found;
    QImage image;
    // The first source present is the one used: the item's thumbnail, then its bytes in memory,
    // then the file. A thumbnail that fails to decode does not lead on to the next source.
    if (item.thumbnail) {
      image.loadFromData(*item.thumbnail);
    } else if (item.bytes) {
      image.loadFromData(*item.bytes);
    } else if (item.path) {
      QImageReader reader(*item.path);
      const QSize size = reader.size();
      // Scaling is asked of the reader before it decodes, so a large photo need not be expanded in
      // full: 1600 × 800 is read as 160 × 80. A format that cannot tell its size is read whole and
      // scaled below.
      if (size.isValid()) reader.setScaledSize(size.scaled(80, 80, Qt::KeepAspectRatioByExpanding));
      image = reader.read();
    }
    QPixmap picture;
    if (!image.isNull()) {
      picture = QPixmap::fromImage(
          image.scaled(80, 80, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }
    // At most a screenful or two is decoded; the rest waits until it is scrolled to.
    if (thumbnails_.size() > 500) thumbnails_.clear();
    // The size is checked before the insert, so the cache holds at most 501 entries; the insert
    // that finds 501 empties it and leaves one.
    thumbnails_.insert(key, picture);
    return picture;
  }
  return {};
}

// The base class's paint is not called, so everything in the row is drawn here, and selection or
// hover leaves no mark.
void SelectedItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect row = option.rect;
  const QString name = index.data(Qt::DisplayRole).toString();
  const ItemKind kind = itemKindOf(name);
  const QRect picture(row.left() + 8, row.top() + (row.height() - 40) / 2, 40, 40);
  const QPixmap thumbnail = index.data(SelectedItemsModel::pictureRole).value<QPixmap>();
  QPainterPath rounded;
  rounded.addRoundedRect(picture, 8, 8);
  if (!thumbnail.isNull()) {
    painter->setClipPath(rounded);
    const QPixmap scaled =
        thumbnail.scaled(picture.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Cuts the middle out of the longer side: a 160 × 80 thumbnail becomes 80 × 40, and the source
    // square starts at x = 20, y = 0.
    painter->drawPixmap(picture, scaled,
                        QRect((scaled.width() - 40) / 2, (scaled.height() - 40) / 2, 40, 40));
    // The texts lie outside the rounded square, so they would vanish if the clip stayed on.
    painter->setClipping(false);
  } else {
    painter->fillPath(rounded, itemKindColour(kind));
    painter->drawPixmap(picture.adjusted(8, 8, -8, -8),
                        materialIconPixmap(itemKindIcon(kind), 24, Qt::white,
                                           painter->device()->devicePixelRatioF()));
  }
  const QPalette& palette = option.palette;
  const QString size = index.data(SelectedItemsModel::sizeTextRole).toString();
  QFont sizeFont = option.font;
  const QFontMetrics sizeMetrics(sizeFont);
  const int sizeWidth = sizeMetrics.horizontalAdvance(size);
  const int right = row.right() - 8 - trailing_;
  const QRect sizeRect(right - sizeWidth, row.top(), sizeWidth, row.height());
  painter->setPen(palette.color(QPalette::PlaceholderText));
  painter->setFont(sizeFont);
  painter->drawText(sizeRect, Qt::AlignVCenter | Qt::AlignRight, size);

  const int textLeft = picture.right() + 12;
  // The name and kind get what the size text leaves. In a row 400 wide from 0, with a size text of
  // 50 and no trailing space, the size starts at 341, the texts at 59, and 270 pixels remain. The
  // bound of 0 covers a row too narrow for both.
  const int textWidth = std::max(0, sizeRect.left() - 12 - textLeft);
  QFont nameFont = option.font;
  nameFont.setWeight(QFont::Medium);
  const QFontMetrics nameMetrics(nameFont);
  const int lineHeight = nameMetrics.height();
  // Centres two lines of the name's height with a gap of 2: at a line height of 18 in a row of 64
  // the name starts at 13 and the kind at 33.
  const int top = row.top() + (row.height() - 2 * lineHeight - 2) / 2;
  painter->setFont(nameFont);
  painter->setPen(palette.color(QPalette::Text));
  painter->drawText(QRect(textLeft, top, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(name, Qt::ElideRight, textWidth));
  QFont kindFont = option.font;
  kindFont.setPointSizeF(kindFont.pointSizeF() * 0.9);
  const QFontMetrics kindMetrics(kindFont);
  painter->setFont(kindFont);
  painter->setPen(palette.color(QPalette::PlaceholderText));
  painter->drawText(QRect(textLeft, top + lineHeight + 2, textWidth, kindMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    kindMetrics.elidedText(index.data(SelectedItemsModel::kindTextRole).toString(),
                                           Qt::ElideRight, textWidth));
  painter->restore();
}

QSize SelectedItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // No width of its own: the list gives each row its whole width and the texts are elided to
  // it. A row as wide as the last layout's made the list scroll sideways once its own vertical
  // scroll bar took room.
  return QSize(0, 64);
}

}  // namespace bryndle
