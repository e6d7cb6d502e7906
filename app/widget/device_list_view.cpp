#include "widget/device_list_view.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <QWheelEvent>

#include "common/model/device.h"
#include "common/util/peer_text.h"
#include "config/foundation/color_scheme.h"
#include "config/foundation/theme.h"
#include "provider/nearby_device_list_model.h"
#include "widget/controls.h"
#include "widget/icons.h"
#include "widget/shown_text.h"

namespace bryndle {
namespace {

// The card's inside: 12 pixels left and right, 10 above and below, 12 between the parts.
constexpr int kDeviceRowPadX = 12;
constexpr int kDeviceRowPadY = 10;
constexpr int kDeviceRowGap = 12;
constexpr int kDeviceBoxSize = 32;
constexpr int kDeviceCheckIconSize = 24;
constexpr int kDeviceLineGap = 2;
constexpr int kDeviceCardRadius = 12;

struct DeviceCardParts {
  QRect check;
  QRect icon;
  QRect name;
  QRect secondLine;
};

// Where the parts of a card go: the checkbox and the icon centred in the height, then the
// two lines, which share what height is left over.
DeviceCardParts deviceCardParts(const QRect& card, const QFont& font) {
  const int line = QFontMetrics(font).height();
  const QRect inner =
      card.adjusted(kDeviceRowPadX, kDeviceRowPadY, -kDeviceRowPadX, -kDeviceRowPadY);
  const int boxTop = inner.top() + (inner.height() - kDeviceBoxSize) / 2;
  DeviceCardParts parts;
  parts.check = QRect(inner.left(), boxTop, kDeviceBoxSize, kDeviceBoxSize);
  parts.icon =
      QRect(parts.check.right() + 1 + kDeviceRowGap, boxTop, kDeviceBoxSize, kDeviceBoxSize);
  const int textLeft = parts.icon.right() + 1 + kDeviceRowGap;
  const int textWidth = std::max(0, inner.right() + 1 - textLeft);
  const int extra = std::max(0, inner.height() - (2 * line + kDeviceLineGap));
  parts.name = QRect(textLeft, inner.top(), textWidth, line + extra / 2);
  parts.secondLine = QRect(textLeft, parts.name.bottom() + 1 + kDeviceLineGap, textWidth,
                           line + extra - extra / 2);
  return parts;
}

QFont deviceNameFont(const QFont& base, bool chosen) {
  QFont font = base;
  font.setBold(chosen);
  return font;
}

QString deviceColorKey(const QColor& color) { return QString::number(color.rgba(), 16); }

}  // namespace

int DeviceRowDelegate::cardHeight(const QFont& font) {
  const int line = QFontMetrics(font).height();
  return 2 * kDeviceRowPadY + std::max(kDeviceBoxSize, 2 * line + kDeviceLineGap);
}

QSize DeviceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The view makes every card as wide as itself; this is the least width.
  return QSize(2 * kDeviceRowPadX + 2 * (kDeviceBoxSize + kDeviceRowGap), cardHeight(option.font));
}

QPixmap DeviceRowDelegate::card(QSize size, bool chosen, const QColor& fill, qreal ratio) const {
  const QString key = QStringLiteral("%1x%2-%3-%4-%5")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(chosen)
                          .arg(deviceColorKey(fill))
                          .arg(ratio);
  if (const auto found = cards_.constFind(key); found != cards_.cend()) return *found;
  // The card and the shadow that a drop-shadow effect casts of it, drawn once per size and
  // state: the shadow is the effect's own, blurred as it blurs.
  const int reach = kShadowReach;
  QGraphicsScene scene;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kDeviceCardRadius, kDeviceCardRadius);
  auto* item = scene.addPath(shape, Qt::NoPen, fill);
  auto* shadow = new QGraphicsDropShadowEffect;
  shadow->setOffset(0, 1);
  shadow->setBlurRadius(chosen ? 16 : 4);
  shadow->setColor(QColor(0, 0, 0, chosen ? 70 : 35));
  item->setGraphicsEffect(shadow);
  const QSize whole = size + QSize(2 * reach, 2 * reach);
  QImage image(whole * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(whole)),
                 QRectF(-reach, -reach, whole.width(), whole.height()));
  }
  // A resized window leaves cards of a width no row has any more.
  if (cards_.size() >= 8) cards_.clear();
  const QPixmap drawn = QPixmap::fromImage(image);
  cards_.insert(key, drawn);
  return drawn;
}

QPixmap DeviceRowDelegate::icon(int which, int size, const QColor& color, qreal ratio) const {
  const QString key =
      QStringLiteral("%1-%2-%3-%4").arg(which).arg(size).arg(deviceColorKey(color)).arg(ratio);
  if (const auto found = icons_.constFind(key); found != icons_.cend()) return *found;
  if (icons_.size() >= 64) icons_.clear();
  const QPixmap drawn = materialIconPixmap(static_cast<MaterialIcon>(which), size, color, ratio);
  icons_.insert(key, drawn);
  return drawn;
}

void DeviceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const bool chosen = index.data(NearbyDeviceListModel::ChosenRole).toBool();
  const auto type =
      static_cast<DeviceType>(index.data(NearbyDeviceListModel::DeviceTypeRole).toInt());
  const QString name = displayPeerText(index.data(Qt::DisplayRole).toString());
  const QString secondLine =
      displayPeerText(index.data(NearbyDeviceListModel::SecondLineRole).toString());
  const ColorScheme& scheme = appColorScheme();
  const QColor text = option.palette.color(QPalette::WindowText);
  const QColor fill =
      mixColors(option.palette.color(QPalette::Base), scheme.primary, chosen ? 0.10 : 0.03);
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

  painter->save();
  painter->drawPixmap(option.rect.topLeft() - QPoint(kShadowReach, kShadowReach),
                      card(option.rect.size(), chosen, fill, ratio));
  const DeviceCardParts parts = deviceCardParts(option.rect, option.font);
  const int inset = (kDeviceBoxSize - kDeviceCheckIconSize) / 2;
  painter->drawPixmap(
      parts.check.topLeft() + QPoint(inset, inset),
      icon(
          static_cast<int>(chosen ? MaterialIcon::checkCircle : MaterialIcon::radioButtonUnchecked),
          kDeviceCheckIconSize,
          chosen ? scheme.primary : option.palette.color(QPalette::PlaceholderText), ratio));
  painter->drawPixmap(parts.icon.topLeft(),
                      icon(static_cast<int>(deviceTypeIcon(type)), kDeviceBoxSize,
                           chosen ? scheme.primary : text, ratio));

  // A peer's alias and model: plain text, whatever they hold, isolated from each other.
  const QFont titleFont = deviceNameFont(option.font, chosen);
  painter->setFont(titleFont);
  painter->setPen(chosen ? scheme.primary : text);
  painter->drawText(
      parts.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
      elidedShownText(QFontMetrics(titleFont), name, Qt::ElideRight, parts.name.width()));
  painter->setFont(option.font);
  painter->setPen(text);
  painter->drawText(parts.secondLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    elidedShownText(QFontMetrics(option.font), secondLine, Qt::ElideRight,
                                    parts.secondLine.width()));

  // The keyboard's place: a focus frame around the checkbox, as the style draws it.
  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.rect = parts.check;
    focus.state |= QStyle::State_KeyboardFocusChange;
    focus.backgroundColor = fill;
    const QStyle* style = option.widget ? option.widget->style() : nullptr;
    if (style) style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
  }
  painter->restore();
}

bool DeviceRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (!event || event->type() != QEvent::ToolTip || !index.isValid())
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  // A line cut short shows the whole of it; tooltips read markup, so it is escaped.
  const DeviceCardParts parts = deviceCardParts(option.rect, option.font);
  const bool chosen = index.data(NearbyDeviceListModel::ChosenRole).toBool();
  struct Line {
    QRect rect;
    QString text;
    QFont font;
  };
  const Line lines[] = {
      {parts.name, index.data(Qt::DisplayRole).toString(), deviceNameFont(option.font, chosen)},
      {parts.secondLine, index.data(NearbyDeviceListModel::SecondLineRole).toString(), option.font},
  };
  for (const Line& line : lines) {
    if (!line.rect.contains(event->pos())) continue;
    if (QFontMetrics(line.font).horizontalAdvance(line.text) <= line.rect.width()) break;
    QToolTip::showText(event->globalPos(), literalToolTip(line.text), view, line.rect);
    return true;
  }
  QToolTip::hideText();
  event->ignore();
  return false;
}

DeviceListView::DeviceListView(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("deviceList"));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
  // Half the gap on each side of a card.
  setSpacing(DeviceRowDelegate::kCardGap / 2);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Pressing a card chooses it without taking the focus; Tab brings the keyboard here.
  setFocusPolicy(Qt::TabFocus);
  // The page scrolls, not the list: the page follows the current card (currentChanged).
  setAutoScroll(false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  viewport()->setCursor(Qt::PointingHandCursor);
  setItemDelegate(new DeviceRowDelegate(this));
  connect(this, &QAbstractItemView::clicked, this, &DeviceListView::toggled);
  fitHeight();
}

void DeviceListView::setModel(QAbstractItemModel* model) {
  if (QAbstractItemModel* old = this->model()) disconnect(old, nullptr, this, nullptr);
  QListView::setModel(model);
  if (model) {
    connect(model, &QAbstractItemModel::rowsInserted, this, &DeviceListView::fitHeight);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &DeviceListView::fitHeight);
    connect(model, &QAbstractItemModel::modelReset, this, &DeviceListView::fitHeight);
    connect(model, &QAbstractItemModel::layoutChanged, this, &DeviceListView::fitHeight);
  }
  fitHeight();
}

int DeviceListView::contentHeight() const {
  const int rows = model() ? model()->rowCount() : 0;
  if (rows == 0) return 0;
  const int gap = DeviceRowDelegate::kCardGap;
  return 2 * kShadowRoom + rows * (DeviceRowDelegate::cardHeight(font()) + gap) - gap;
}

// The list lays its cards out spacing() from its edges; they go kShadowRoom from them.
int DeviceListView::horizontalOffset() const { return spacing() - kShadowRoom; }
int DeviceListView::verticalOffset() const { return spacing() - kShadowRoom; }

QRect DeviceListView::visualRect(const QModelIndex& index) const {
  const QRect laid = QListView::visualRect(index);
  if (!laid.isValid()) return laid;
  return QRect(kShadowRoom, laid.top(), std::max(0, viewport()->width() - 2 * kShadowRoom),
               laid.height());
}

namespace {

// The list's place in a layout, grown by the room for the shadows on every side.
class OutsetWidgetItem final : public QWidgetItem {
 public:
  OutsetWidgetItem(QWidget* widget, int room) : QWidgetItem(widget), room_(room) {}
  QSize sizeHint() const override { return shrink(QWidgetItem::sizeHint()); }
  QSize minimumSize() const override { return shrink(QWidgetItem::minimumSize()); }
  QSize maximumSize() const override { return shrink(QWidgetItem::maximumSize()); }
  // The whole of the grown place: the item's maximum is the widget's less the room.
  void setGeometry(const QRect& rect) override {
    if (!isEmpty()) widget()->setGeometry(rect.adjusted(-room_, -room_, room_, room_));
  }
  QRect geometry() const override {
    return widget()->geometry().adjusted(room_, room_, -room_, -room_);
  }

 private:
  QSize shrink(QSize size) const {
    const auto less = [this](int extent) {
      return extent >= QWIDGETSIZE_MAX ? extent : std::max(0, extent - 2 * room_);
    };
    return QSize(less(size.width()), less(size.height()));
  }
  int room_;
};

}  // namespace

void DeviceListView::addTo(QBoxLayout* layout) {
  // A layout item of one's own does not adopt its widget as addWidget() does.
  if (QWidget* owner = layout->parentWidget()) setParent(owner);
  layout->addItem(new OutsetWidgetItem(this, kShadowRoom));
  // The room for the shadows reaches over the neighbours' edges: they stay on top, so that a
  // press on them is theirs.
  lower();
}

QSize DeviceListView::sizeHint() const {
  return QSize(QListView::sizeHint().width(), contentHeight());
}

QSize DeviceListView::minimumSizeHint() const { return QSize(0, contentHeight()); }

void DeviceListView::fitHeight() {
  const int height = contentHeight();
  if (this->height() != height || minimumHeight() != height) setFixedHeight(height);
}

int DeviceListView::visibleRowCount() const {
  const int pitch = DeviceRowDelegate::cardHeight(font()) + DeviceRowDelegate::kCardGap;
  return std::max(1, viewport()->visibleRegion().boundingRect().height() / pitch);
}

void DeviceListView::scrollTo(const QModelIndex& index, ScrollHint) {
  // The list has nothing to scroll: the page that holds it shows the card.
  if (!index.isValid()) return;
  const QRect card = visualRect(index);
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(up);
    if (!area || !area->widget() || !area->widget()->isAncestorOf(this)) continue;
    const QPoint center = viewport()->mapTo(area->widget(), card.center());
    area->ensureVisible(center.x(), center.y(), card.width() / 2,
                        card.height() / 2 + DeviceRowDelegate::kCardGap);
    return;
  }
}

void DeviceListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  if (hasFocus() && current.isValid()) scrollTo(current);
}

QModelIndex DeviceListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // A page is what the page around the list shows, not the list's own (whole) height.
  if ((action == MovePageUp || action == MovePageDown) && model() && model()->rowCount() > 0) {
    const int last = model()->rowCount() - 1;
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    const int step = std::max(1, visibleRowCount() - 1);
    return model()->index(std::clamp(action == MovePageUp ? row - step : row + step, 0, last), 0);
  }
  return QListView::moveCursor(action, modifiers);
}

void DeviceListView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (currentIndex().isValid() && event->modifiers() == Qt::NoModifier) {
        Q_EMIT toggled(currentIndex());
        event->accept();
        return;
      }
      break;
    default:
      break;
  }
  QListView::keyPressEvent(event);
}

void DeviceListView::wheelEvent(QWheelEvent* event) {
  // Nothing to scroll here: the wheel goes on to the page.
  event->ignore();
}

void DeviceListView::paintEvent(QPaintEvent* event) {
  // A card's shadow reaches past its row: the rows whose shadows fall into the part to paint
  // are drawn too (the painter stays clipped to that part), in their order, as a whole paint
  // would draw them.
  const int reach = DeviceRowDelegate::kShadowReach;
  QPaintEvent wider(event->rect().adjusted(-reach, -reach, reach, reach));
  QListView::paintEvent(&wider);
}

void DeviceListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
  QListView::dataChanged(topLeft, bottomRight, roles);
  // One changed card repaints with its shadow; more repaint the part of the page shown.
  if (topLeft.isValid() && topLeft == bottomRight) {
    const int reach = DeviceRowDelegate::kShadowReach;
    viewport()->update(visualRect(topLeft).adjusted(-reach, -reach, reach, reach));
  }
}

void DeviceListView::changeEvent(QEvent* event) {
  QListView::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    scheduleDelayedItemsLayout();
    fitHeight();
  }
}

}  // namespace bryndle
