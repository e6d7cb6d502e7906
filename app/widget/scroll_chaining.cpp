#include "widget/scroll_chaining.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace bryndle {

ScrollChaining* ScrollChaining::install(QAbstractScrollArea* inner, QAbstractScrollArea* outer) {
  if (!inner) return nullptr;
  return new ScrollChaining(inner, outer);
}

ScrollChaining::ScrollChaining(QAbstractScrollArea* inner, QAbstractScrollArea* outer)
    : QObject(inner), inner_(inner), viewport_(inner->viewport()), outer_(outer) {
  setObjectName(QStringLiteral("scrollChaining"));
  // Wheel events reach the viewport first; the scroll area handles them from there.
  viewport_->installEventFilter(this);
}

QAbstractScrollArea* ScrollChaining::outer() const {
  if (outer_) return outer_;
  for (QWidget* up = inner_->parentWidget(); up; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) return area;
  }
  return nullptr;
}

bool ScrollChaining::innerTakes(const QWheelEvent& wheel) const {
  const QPoint angle = wheel.angleDelta();
  // Sideways wheels, and Alt that turns the wheel sideways, are the list's own business.
  if (std::abs(angle.x()) > std::abs(angle.y()) || (wheel.modifiers() & Qt::AltModifier))
    return true;
  int delta = angle.y();
  if (delta == 0) delta = wheel.pixelDelta().y();
  if (delta == 0) return true;
  const QScrollBar* bar = inner_->verticalScrollBar();
  // A positive delta scrolls towards the top.
  return delta > 0 ? bar->value() > bar->minimum() : bar->value() < bar->maximum();
}

void ScrollChaining::forward(QWheelEvent& wheel, QAbstractScrollArea* outer) const {
  QWidget* target = outer->viewport();
  QWheelEvent passed(target->mapFromGlobal(wheel.globalPosition()), wheel.globalPosition(),
                     wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(), wheel.modifiers(),
                     wheel.phase(), wheel.inverted(), wheel.source());
  passed.setTimestamp(wheel.timestamp());
  QCoreApplication::sendEvent(target, &passed);
}

bool ScrollChaining::eventFilter(QObject* watched, QEvent* event) {
  // The viewport's own events go on while the list is being destroyed, when the list may no
  // longer be asked for anything: only the type and the stored viewport are looked at first.
  if (event->type() != QEvent::Wheel || watched != viewport_) return false;
  auto* wheel = static_cast<QWheelEvent*>(event);
  QAbstractScrollArea* page = outer();
  if (!page) return false;
  const Qt::ScrollPhase phase = wheel->phase();
  if (phase == Qt::ScrollBegin || phase == Qt::NoScrollPhase) latch_ = Latch::none;
  bool toPage = false;
  if (latch_ == Latch::none) {
    toPage = !innerTakes(*wheel);
    // A gesture keeps to what its first real movement scrolled.
    const bool moves = !wheel->angleDelta().isNull() || !wheel->pixelDelta().isNull();
    if (phase != Qt::NoScrollPhase && moves) latch_ = toPage ? Latch::outer : Latch::inner;
  } else {
    toPage = latch_ == Latch::outer;
  }
  if (phase == Qt::ScrollEnd) latch_ = Latch::none;
  if (!toPage) return false;
  forward(*wheel, page);
  // Taken here: the event must not go on to the page a second time through the parents.
  wheel->accept();
  return true;
}

}  // namespace bryndle
