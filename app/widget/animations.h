#pragma once

#include <QGraphicsOpacityEffect>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <vector>

#include "provider/animation_switch.h"

namespace bryndle {

// An animation's duration under the animation switch; the full time without a switch.
int animationDuration(const AnimationSwitch* animations, std::chrono::milliseconds duration);

// Shows one child at a time, switching every `period` with a fade of `fade` while running.
// The fade's duration follows the animation switch; the period and the wait are timers and do
// not. With fewer than two children it never switches.
class OpacitySlideshow : public QWidget {
  Q_OBJECT
 public:
  OpacitySlideshow(std::vector<QWidget*> children, std::chrono::milliseconds period,
                   std::chrono::milliseconds fade, bool running,
                   const AnimationSwitch* animations = nullptr, QWidget* parent = nullptr);

  int currentIndex() const { return index_; }
  double opacity() const { return effect_->opacity(); }
  bool running() const { return timer_.isActive(); }
  void setRunning(bool running);

 Q_SIGNALS:
  void switched(int index);

 private:
  void tick();
  void showNext();
  void fadeTo(double opacity);

  QStackedLayout* stack_;
  QGraphicsOpacityEffect* effect_;
  QPointer<QPropertyAnimation> animation_;
  QTimer timer_;
  QTimer wait_;
  std::chrono::milliseconds fade_;
  const AnimationSwitch* animations_;
  int count_;
  int index_ = 0;
  bool running_;
};

// Draws a picture rotated about its centre, turning once per `turn` while spinning (about 30
// redraws a second, none while still). It stops at its last angle when spinning is cleared.
class RotatingView : public QWidget {
  Q_OBJECT
 public:
  RotatingView(QPixmap child, std::chrono::milliseconds turn, bool spinning, bool reverse,
               QWidget* parent = nullptr);

  static constexpr double kFullTurn = 6.28;
  static constexpr std::chrono::milliseconds kFrame{33};

  double angle() const { return angle_; }
  double step() const { return step_; }
  bool spinning() const { return spinning_; }
  void setSpinning(bool spinning);
  void setPixmap(QPixmap child);
  // One frame of the loop: advances the angle when spinning.
  void advance();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void updateTimer();

  QPixmap child_;
  double step_;
  double angle_ = 0;
  bool spinning_;
  QTimer timer_;
};

// Starts transparent; after the first frame and `delay` it fades in over `duration`.
class InitialFadeTransition : public QWidget {
  Q_OBJECT
 public:
  InitialFadeTransition(QWidget* child, std::chrono::milliseconds duration,
                        std::chrono::milliseconds delay,
                        const AnimationSwitch* animations = nullptr, QWidget* parent = nullptr);

  double opacity() const { return effect_->opacity(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QGraphicsOpacityEffect* effect_;
  std::chrono::milliseconds duration_;
  std::chrono::milliseconds delay_;
  const AnimationSwitch* animations_;
  bool started_ = false;
};

// Starts displaced by `begin` (in its own sizes: (0, -1) is one height up) and slides to `end`
// along an ease-out cubic curve over `duration`, after the first frame and `delay`.
class InitialSlideTransition : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QPointF offset READ offset WRITE setOffset)
 public:
  InitialSlideTransition(QWidget* child, QPointF begin, QPointF end,
                         std::chrono::milliseconds duration, std::chrono::milliseconds delay,
                         const AnimationSwitch* animations = nullptr, QWidget* parent = nullptr);

  QPointF offset() const { return offset_; }
  void setOffset(QPointF offset);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void place();

  QWidget* child_;
  QPointF offset_;
  QPointF end_;
  std::chrono::milliseconds duration_;
  std::chrono::milliseconds delay_;
  const AnimationSwitch* animations_;
  bool started_ = false;
};

}  // namespace bryndle
