/*
 * The animation's ticks set the angle and ask for a repaint, and the show and hide events start
 * and stop it.
 */
#include "widget/busy_ring.h"

#include <QPainter>
#include <QVariantAnimation>

#include "config/foundation/theme.h"

namespace bryndle {

BusyRing::BusyRing(int size, bool animate, QWidget* parent) : QWidget(parent) {
  setFixedSize(size, size);
  if (!animate) return;
  turn_ = new QVariantAnimation(this);
  turn_->setStartValue(0);
  turn_->setEndValue(360);
  turn_->setDuration(1200);
  turn_->setLoopCount(-1);
  connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    angle_ = value.toInt();
    update();
  });
}

void BusyRing::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (turn_) turn_->start();
}

void BusyRing::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (turn_) turn_->stop();
}

void BusyRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(appColorScheme().primary, 4);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // drawArc() counts in sixteenths of a degree, counter-clockwise when positive: the minus makes
  // the ring turn clockwise, so angle 90 starts the arc at -1440. The inset of 4 keeps the 4-pixel
  // stroke inside the widget.
  painter.drawArc(rect().adjusted(4, 4, -4, -4), -angle_ * 16, 270 * 16);
}

}  // namespace bryndle
