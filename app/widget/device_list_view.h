#pragma once

#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

class QBoxLayout;

namespace bryndle {

// Paints one device of the send screen as a card (12-pixel corners, a soft shadow, raised
// higher while chosen): a round checkbox, the type icon (in the primary colour while chosen),
// the name (bold and in the primary colour while chosen) and below it "address • model".
// It reads the roles of NearbyDeviceListModel; names and models are drawn as plain text and
// cut with "…" when they do not fit, the whole text then being the tooltip.
class DeviceRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // Neighbouring cards are this far apart.
  static constexpr int kCardGap = 10;
  // How far a chosen card's shadow reaches beyond the card.
  static constexpr int kShadowReach = 17;

  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // The card's height in the font.
  static int cardHeight(const QFont& font);

 private:
  QPixmap card(QSize size, bool chosen, const QColor& fill, qreal ratio) const;
  QPixmap icon(int which, int size, const QColor& color, qreal ratio) const;

  mutable QHash<QString, QPixmap> cards_;
  mutable QHash<QString, QPixmap> icons_;
};

// The send screen's devices: one card per row of a NearbyDeviceListModel, 10 pixels apart.
// The list is as tall as all its rows and has no scroll bar of its own: the page around it
// scrolls, and the list paints only the rows that the page shows. The cards sit kShadowRoom
// inside the list's edges, the room their shadows take; addTo() places the list in a layout
// with that room beyond the place it is given, so that the cards line up with the rest of
// the page.
//
// A press on a card, or Space or Enter on the current card, emits toggled. The list is one
// stop of the Tab chain; the arrow keys, Home, End and the page keys move between cards and
// the page follows.
class DeviceListView : public QListView {
  Q_OBJECT
 public:
  explicit DeviceListView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Room between the list's edges and its cards.
  static constexpr int kShadowRoom = 16;

  // The height the list takes for its rows (with the room around them).
  int contentHeight() const;
  QRect visualRect(const QModelIndex& index) const override;
  // Places the list at the end of the layout (which belongs to a widget already), reaching
  // kShadowRoom beyond the place the layout gives it.
  void addTo(QBoxLayout* layout);

 Q_SIGNALS:
  void toggled(const QModelIndex& index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = {}) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;

 private:
  void fitHeight();
  int visibleRowCount() const;
};

}  // namespace bryndle
