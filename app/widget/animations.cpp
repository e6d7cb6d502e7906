/*
 * Provides widgets that animate their content: a slideshow that fades between children, a rotating
 * picture, and wrappers that fade or slide a child in when first shown. The fades and the slide
 * are property animations whose length passes through the animation switch; at zero or less they
 * jump straight to the final value. The rotation instead advances by a fixed step on its own
 * timer, whatever the switch says. Delays and slideshow periods are plain timers.
 */
#include "widget/animations.h"

#include <QEasingCurve>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace bryndle {

int animationDuration(const AnimationSwitch* animations, std::chrono::milliseconds duration) {
  const int ms = static_cast<int>(duration.count());
  return animations ? animations->scaledDuration(ms) : ms;
}

OpacitySlideshow::OpacitySlideshow(std::vector<QWidget*> children, std::chrono::milliseconds period,
                                   std::chrono::milliseconds fade, bool running,
                                   const AnimationSwitch* animations, QWidget* parent)
    : QWidget(parent),
      fade_(fade),
      animations_(animations),
      count_(static_cast<int>(children.size())),
      running_(running) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  // The layout makes each child a child widget of the slideshow, which then owns it.
  for (QWidget* child : children) stack_->addWidget(child);
  effect_ = new QGraphicsOpacityEffect(this);
  effect_->setOpacity(1.0);
  setGraphicsEffect(effect_);
  timer_.setInterval(period);
  connect(&timer_, &QTimer::timeout, this, &OpacitySlideshow::tick);
  wait_.setSingleShot(true);
  wait_.setInterval(fade);
  connect(&wait_, &QTimer::timeout, this, &OpacitySlideshow::showNext);
  // With fewer than two children the timer never starts, so tick() and showNext() can rely on a
  // non-zero count.
  if (running_ && count_ >= 2) timer_.start();
}

void OpacitySlideshow::setRunning(bool running) {
  if (running == running_) return;
  running_ = running;
  if (!running_) {
    // Only the period timer stops. If a fade-out is under way, wait_ still fires and the next
    // child fades in, so the slideshow does not stay transparent.
    timer_.stop();
  } else if (count_ >= 2) {
    timer_.start();  // replaces a timer that still runs
  }
}

void OpacitySlideshow::tick() {
  // Without animations the next child shows at once, never a blank place for the fade's time.
  if (animationDuration(animations_, fade_) <= 0) {
    showNext();
    return;
  }
  fadeTo(0.0);
  // Runs alongside the fade-out and lasts the unscaled fade time. With a fade of 300 ms the old
  // child starts fading at the tick, and the next one is swapped in and starts fading in 300 ms
  // later.
  wait_.start();
}

void OpacitySlideshow::showNext() {
  // Wraps round: three children show as 0, 1, 2, 0.
  index_ = (index_ + 1) % count_;
  stack_->setCurrentIndex(index_);
  fadeTo(1.0);
  Q_EMIT switched(index_);
}

void OpacitySlideshow::fadeTo(double opacity) {
  // Two animations must not drive the same opacity. A stopped animation deletes itself, and the
  // QPointer then becomes null, so a finished fade is not touched here.
  if (animation_) animation_->stop();
  const int duration = animationDuration(animations_, fade_);
  if (duration <= 0) {
    effect_->setOpacity(opacity);
    return;
  }
  auto* animation = new QPropertyAnimation(effect_, "opacity", this);
  animation->setDuration(duration);
  // No start value is set, so the fade begins at the current opacity and one that interrupts
  // another continues without a jump.
  animation->setEndValue(opacity);
  animation_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

RotatingView::RotatingView(QPixmap child, std::chrono::milliseconds turn, bool spinning,
                           bool reverse, QWidget* parent)
    : QWidget(parent), child_(std::move(child)), spinning_(spinning) {
  // The share of a full turn covered in one frame: a turn of 2000 ms gives 6.28 * 33 / 2000, about
  // 0.104 radians. The turn must not be zero. The timer is not started here but when the widget is
  // shown.
  const double step = kFullTurn * static_cast<double>(kFrame.count()) / double(turn.count());
  step_ = reverse ? -step : step;
  timer_.setInterval(kFrame);
  connect(&timer_, &QTimer::timeout, this, &RotatingView::advance);
}

void RotatingView::setSpinning(bool spinning) {
  spinning_ = spinning;
  updateTimer();
}

void RotatingView::setPixmap(QPixmap child) {
  child_ = std::move(child);
  // The new picture may have another size, so layouts have to ask for the size hint again.
  updateGeometry();
  update();
}

void RotatingView::advance() {
  if (!spinning_) return;
  angle_ = std::fmod(angle_ + step_, kFullTurn);
  // fmod keeps the sign of its first operand, so a reverse turn goes below zero: -0.1 becomes
  // 6.18. The angle thus stays between zero and kFullTurn.
  if (angle_ < 0) angle_ += kFullTurn;
  update();
}

// Logical rather than raw pixels: a picture 200 pixels wide with a device pixel ratio of 2 asks
// for a width of 100.
QSize RotatingView::sizeHint() const { return child_.deviceIndependentSize().toSize(); }

void RotatingView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  const QSizeF size = child_.deviceIndependentSize();
  // Moves the origin to the widget's centre before rotating, so that the picture, drawn from minus
  // half its size, turns about its own middle.
  painter.translate(width() / 2.0, height() / 2.0);
  painter.rotate(angle_ * 180.0 / 3.14159265358979);
  painter.drawPixmap(QPointF(-size.width() / 2.0, -size.height() / 2.0), child_);
}

void RotatingView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt has already updated the visibility when it delivers show and hide events, so isVisible() in
  // updateTimer() gives the new state. Spinning set before the first show takes effect here.
  updateTimer();
}

void RotatingView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  updateTimer();
}

void RotatingView::updateTimer() {
  // Still or hidden, it costs nothing: the loop only runs while there is something to turn.
  if (spinning_ && isVisible())
    timer_.start();
  else
    timer_.stop();
}

InitialFadeTransition::InitialFadeTransition(QWidget* child, std::chrono::milliseconds duration,
                                             std::chrono::milliseconds delay,
                                             const AnimationSwitch* animations, QWidget* parent)
    : QWidget(parent), duration_(duration), delay_(delay), animations_(animations) {
  auto* layout = new QStackedLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  effect_ = new QGraphicsOpacityEffect(this);
  // Transparent rather than hidden, so the child already takes its place in the layout while it
  // waits.
  effect_->setOpacity(0.0);
  setGraphicsEffect(effect_);
}

void InitialFadeTransition::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show starts the fade; hiding the widget and showing it again does not replay
  // it.
  if (started_) return;
  started_ = true;
  QPointer<InitialFadeTransition> self(this);
  // The delay is a wait, not an animation: it keeps its time with animations off.
  QTimer::singleShot(delay_, this, [self] {
    if (!self) return;
    // Worked out when the delay ends, so a change of the animation switch during the wait still
    // counts.
    const int duration = animationDuration(self->animations_, self->duration_);
    if (duration <= 0) {
      self->effect_->setOpacity(1.0);
      return;
    }
    auto* animation = new QPropertyAnimation(self->effect_, "opacity", self);
    animation->setDuration(duration);
    animation->setEndValue(1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

InitialSlideTransition::InitialSlideTransition(QWidget* child, QPointF begin, QPointF end,
                                               std::chrono::milliseconds duration,
                                               std::chrono::milliseconds delay,
                                               const AnimationSwitch* animations, QWidget* parent)
    : QWidget(parent),
      child_(child),
      offset_(begin),
      end_(end),
      duration_(duration),
      delay_(delay),
      animations_(animations) {
  // No layout is used, since one would reset the position that place() gives the child. That is
  // why the size hints are passed on by hand and each resize places the child again.
  child_->setParent(this);
}

// The slide animation calls this for every frame through the "offset" property, so the string
// given to QPropertyAnimation must match the Q_PROPERTY name.
void InitialSlideTransition::setOffset(QPointF offset) {
  offset_ = offset;
  place();
}

QSize InitialSlideTransition::sizeHint() const { return child_->sizeHint(); }
QSize InitialSlideTransition::minimumSizeHint() const { return child_->minimumSizeHint(); }

void InitialSlideTransition::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void InitialSlideTransition::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  QPointer<InitialSlideTransition> self(this);
  QTimer::singleShot(delay_, this, [self] {
    if (!self) return;
    const int duration = animationDuration(self->animations_, self->duration_);
    // Without an animation the child goes straight to its end position, but still only after the
    // delay.
    if (duration <= 0) {
      self->setOffset(self->end_);
      return;
    }
    auto* animation = new QPropertyAnimation(self, "offset", self);
    animation->setDuration(duration);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(self->end_);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

// The offset is a fraction of this widget's size, so it holds across resizes. In a widget of 400
// by 300, (0, -1) shifts the child by (0, -300), just above the visible area, and (0.25, 0) shifts
// it 100 to the right. The child always has the widget's full size, and whatever lies outside is
// clipped.
void InitialSlideTransition::place() {
  const QPoint shift(static_cast<int>(std::lround(offset_.x() * width())),
                     static_cast<int>(std::lround(offset_.y() * height())));
  child_->setGeometry(rect().translated(shift));
}

}  // namespace bryndle
