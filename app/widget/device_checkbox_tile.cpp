/*
 * Shows one device as a card and reports presses on it. show() stores the type and the choice,
 * fills the two text lines and calls paintState(), which derives icons, font, style sheets and
 * shadow from that state and runs again after a palette change. A press only emits toggled(): the
 * choice stays as it was until show() is called with the new one.
 */
#include "widget/device_checkbox_tile.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/foundation/color_scheme.h"
#include "config/foundation/theme.h"
#include "widget/controls.h"
#include "widget/icons.h"

namespace bryndle {

DeviceCheckboxTile::DeviceCheckboxTile(QWidget* parent)
    : QFrame(parent),
      icon_(new QLabel),
      name_(new ElidedLabel),
      address_(new ElidedLabel),
      check_(new QToolButton) {
  setObjectName(QStringLiteral("deviceTile"));
  setCursor(Qt::PointingHandCursor);
  setFrameShape(QFrame::NoFrame);
  setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(12);
  check_->setObjectName(QStringLiteral("deviceCheckbox"));
  check_->setAutoRaise(true);
  check_->setFixedSize(32, 32);
  connect(check_, &QToolButton::clicked, this, &DeviceCheckboxTile::toggled);
  layout->addWidget(check_);
  icon_->setObjectName(QStringLiteral("deviceIcon"));
  icon_->setFixedSize(32, 32);
  layout->addWidget(icon_);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  name_->setObjectName(QStringLiteral("deviceName"));
  name_->setTextFormat(Qt::PlainText);
  address_->setObjectName(QStringLiteral("deviceAddress"));
  address_->setTextFormat(Qt::PlainText);
  text->addWidget(name_);
  text->addWidget(address_);
  layout->addLayout(text, 1);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setOffset(0, 1);
  setGraphicsEffect(shadow);
}

// Hides QWidget::show() for callers that hold this type, and fills the card without making it
// visible.
void DeviceCheckboxTile::show(const Device& device, const QString& name, bool chosen) {
  type_ = device.deviceType;
  chosen_ = chosen;
  name_->setFullText(name);
  // A device listed only by a signalling server has no address; the line then shows the
  // model alone.
  QStringList second;
  if (device.ip && !device.ip->isEmpty()) second << *device.ip;
  if (device.deviceModel && !device.deviceModel->isEmpty()) second << *device.deviceModel;
  // The bullet stands only between two parts: with one there is none, and with neither the line is
  // empty.
  address_->setFullText(second.join(QStringLiteral(" \u2022 ")));
  paintState();
}

void DeviceCheckboxTile::paintState() {
  // Its own style sheet changes its palette again: once is enough.
  if (painting_) return;
  // Must be cleared again on every way out: a return added between here and the end would leave
  // the card unable to repaint.
  painting_ = true;
  const ColorScheme& scheme = appColorScheme();
  const QColor text = palette().color(QPalette::WindowText);
  const QColor colour = chosen_ ? scheme.primary : text;
  icon_->setPixmap(materialIconPixmap(deviceTypeIcon(type_), 32, colour, devicePixelRatioF()));
  QFont font = name_->font();
  font.setBold(chosen_);
  // Bold letters are wider; the font change makes the label cut its text again.
  name_->setFont(font);
  name_->setStyleSheet(chosen_ ? QStringLiteral("color: %1;").arg(scheme.primary.name())
                               : QString());
  check_->setIcon(
      materialIcon(chosen_ ? MaterialIcon::checkCircle : MaterialIcon::radioButtonUnchecked,
                   chosen_ ? scheme.primary : palette().color(QPalette::PlaceholderText), 24));
  check_->setIconSize(QSize(24, 24));
  // The selector relies on the object name from the constructor and keeps the background and
  // corners to the card; a bare rule would reach the labels and the checkbox too.
  setStyleSheet(
      QStringLiteral("#deviceTile { background-color: %1; border-radius: 12px; }")
          .arg(mixColors(palette().color(QPalette::Base), scheme.primary, chosen_ ? 0.10 : 0.03)
                   .name()));
  if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect())) {
    shadow->setBlurRadius(chosen_ ? 16 : 4);
    shadow->setColor(QColor(0, 0, 0, chosen_ ? 70 : 35));
  }
  setProperty("chosen", chosen_);
  painting_ = false;
}

void DeviceCheckboxTile::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // A press that is dragged off the card and released there does nothing. A click on the checkbox
  // is taken by the button itself, so it does not toggle a second time here.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Q_EMIT toggled();
}

void DeviceCheckboxTile::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) paintState();
}

}  // namespace bryndle
