#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QWheelEvent;
class QWidget;

namespace bryndle {

// Lets the mouse wheel run on from a scrolling list to the scrolling page it sits in: over
// the list the wheel scrolls the list, and once the list is at its end in the wheel's
// direction (or has nothing to scroll) the wheel moves the page. A touchpad gesture (a wheel
// stream with scroll phases) stays with whichever of the two it began to move, so that one
// swipe never scrolls the list and then jumps to the page.
class ScrollChaining : public QObject {
  Q_OBJECT
 public:
  // Chains `inner` to `outer`, or, without `outer`, to the nearest scroll area around
  // `inner`. The chaining belongs to `inner` and goes with it.
  static ScrollChaining* install(QAbstractScrollArea* inner, QAbstractScrollArea* outer = nullptr);

  // The scroll area that takes the wheel once `inner` is at its end: the given one, or the
  // nearest one around `inner`; none when there is none.
  QAbstractScrollArea* outer() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Latch { none, inner, outer };

  ScrollChaining(QAbstractScrollArea* inner, QAbstractScrollArea* outer);
  bool innerTakes(const QWheelEvent& wheel) const;
  void forward(QWheelEvent& wheel, QAbstractScrollArea* outer) const;

  QAbstractScrollArea* inner_;
  QPointer<QWidget> viewport_;
  QPointer<QAbstractScrollArea> outer_;
  Latch latch_ = Latch::none;
};

}  // namespace bryndle
