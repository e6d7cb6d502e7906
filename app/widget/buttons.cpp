#include "widget/buttons.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "config/foundation/theme.h"

namespace bryndle {
namespace {

// How much of its colour the label of a disabled button keeps against its plate.
constexpr double kDisabledLabelStrength = 0.55;

// The plate of a disabled filled or tonal button: the surface with a trace of the text colour.
QColor disabledPlate(const ColorScheme& s) { return mixColors(s.surface, s.onSurface, 0.12); }

}  // namespace

int textWidth(const QFont& font, const QString& text) {
  // Whole pixels, rounded up: a width rounded down made elidedText cut a text that fits.
  return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

ButtonLook buttonLook(ButtonKind kind, const ColorScheme& s, ButtonState state) {
  const QColor none(Qt::transparent);
  if (!state.enabled) {
    const QColor plate =
        kind == ButtonKind::filled || kind == ButtonKind::tonal ? disabledPlate(s) : s.surface;
    ButtonLook look{kind == ButtonKind::filled || kind == ButtonKind::tonal ? plate : none,
                    mixColors(s.onSurface, plate, 1.0 - kDisabledLabelStrength), std::nullopt};
    if (kind == ButtonKind::outlined) look.outline = mixColors(s.outline, s.surface, 0.5);
    return look;
  }
  switch (kind) {
    case ButtonKind::filled:
      return {s.primary, s.onPrimary, std::nullopt};
    case ButtonKind::tonal:
      return {s.secondaryContainer, s.onSecondaryContainer, std::nullopt};
    case ButtonKind::outlined:
      // The chosen one of a pair stands out on any surface, a dialog's card included: the
      // secondary container was all but the card's own colour in the light theme.
      if (state.checked) return {s.primary, s.onPrimary, s.primary};
      return {none, s.onSurface, s.outline};
    case ButtonKind::text:
      return {none, s.primary, std::nullopt};
  }
  return {none, s.onSurface, std::nullopt};
}

Button::Button(ButtonKind kind, const QString& text, QWidget* parent)
    : QPushButton(text, parent), kind_(kind) {
  setAutoDefault(false);
  setCursor(Qt::PointingHandCursor);
  // Focus by keyboard only: the ring then shows exactly when the user tabs to a button.
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void Button::setKind(ButtonKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  update();
}

void Button::setMaterialIcon(MaterialIcon icon, int size) {
  icon_ = icon;
  iconSize_ = size;
  updateGeometry();
  update();
}

void Button::clearMaterialIcon() {
  icon_.reset();
  updateGeometry();
  update();
}

int Button::verticalPadding() { return 8 + desktopPaddingFix(); }

int Button::contentHeight() const {
  return std::max(fontMetrics().height(), icon_ ? iconSize_ : 0);
}

QSize Button::sizeHint() const {
  int width = 2 * kSidePadding + textWidth(font(), text());
  if (icon_) width += iconSize_ + (text().isEmpty() ? 0 : kIconGap);
  return QSize(width, contentHeight() + 2 * verticalPadding());
}

QSize Button::minimumSizeHint() const {
  // Room for the icon and a few letters; the rest of the text is elided.
  int width = 2 * kSidePadding +
              (text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(QStringLiteral("Ab…")));
  if (icon_) width += iconSize_ + (text().isEmpty() ? 0 : kIconGap);
  return QSize(std::min(width, sizeHint().width()), sizeHint().height());
}

bool Button::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
      update();
      break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
      updateGeometry();
      break;
    default:
      break;
  }
  return QPushButton::event(event);
}

void Button::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& scheme = appColorScheme();
  const ButtonLook look = buttonLook(kind_, scheme, {isEnabled(), isChecked()});
  const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = plate.height() / 2.0;
  QPainterPath shape;
  shape.addRoundedRect(plate, radius, radius);
  painter.fillPath(shape, look.background);
  if (isEnabled()) {
    // The state layer: a trace of the label's colour while hovered or pressed.
    const double layer = isDown() ? 0.12 : (underMouse() ? 0.08 : 0.0);
    if (layer > 0) {
      QColor tint = look.foreground;
      tint.setAlphaF(static_cast<float>(layer));
      painter.fillPath(shape, tint);
    }
  }
  if (look.outline) {
    painter.setPen(QPen(*look.outline, 1.0));
    painter.drawPath(shape);
  }
  if (hasFocus()) {
    QPainterPath ring;
    const QRectF around = plate.adjusted(1.5, 1.5, -1.5, -1.5);
    ring.addRoundedRect(around, around.height() / 2.0, around.height() / 2.0);
    painter.setPen(QPen(look.foreground, 2.0));
    painter.drawPath(ring);
  }

  const QFontMetrics metrics = fontMetrics();
  const int iconRoom = icon_ ? iconSize_ + (text().isEmpty() ? 0 : kIconGap) : 0;
  const int available = std::max(0, width() - 2 * kSidePadding - iconRoom);
  // Cut only when the room is really short: the hint rounds the text's width up.
  const QString shown = textWidth(font(), text()) <= available
                            ? text()
                            : metrics.elidedText(text(), Qt::ElideRight, available);
  const int contentWidth = iconRoom + std::min(available, textWidth(font(), shown));
  int x = (width() - contentWidth) / 2;
  if (icon_) {
    const QPixmap pixmap =
        materialIconPixmap(*icon_, iconSize_, look.foreground, devicePixelRatioF());
    painter.drawPixmap(QRect(x, (height() - iconSize_) / 2, iconSize_, iconSize_), pixmap);
    x += iconRoom;
  }
  painter.setPen(look.foreground);
  painter.drawText(QRect(x, 0, width() - x, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

std::optional<ButtonKind> buttonKindOf(const QAbstractButton* button) {
  if (const auto* made = qobject_cast<const Button*>(button)) return made->kind();
  return std::nullopt;
}

}  // namespace bryndle
