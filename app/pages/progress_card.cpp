/*
 * Builds a framed card from labels, a bar and two buttons, and drives two animations on it. The
 * constructor ties each QVariantAnimation to the widget it changes, so animateTotalTo() and
 * showDetails() only pick start, end and duration. Both stop the running animation and begin again
 * from the value on screen, so a change halfway does not jump. Both ask for the duration at each
 * call, and zero or less sets the end state directly.
 */
#include "pages/progress_card.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <chrono>

#include "provider/animation_switch.h"
#include "widget/animations.h"
#include "widget/buttons.h"
#include "widget/controls.h"
#include "widget/icons.h"

namespace bryndle {
namespace {

constexpr std::chrono::milliseconds kAnimationMs(200);

// The ease-out curve of the total bar: fast at first, settling at the end.
QEasingCurve easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}

}  // namespace

// Holds a reference to the caller's unique_ptr, not to the switch inside it, so that pointer must
// outlive the card.
ProgressCard::ProgressCard(const std::unique_ptr<AnimationSwitch>& animations, QWidget* parent)
    : QFrame(parent), animations_(animations) {
  setObjectName(QStringLiteral("progressCard"));
  setFrameShape(QFrame::StyledPanel);
  auto* cardColumn = new QVBoxLayout(this);
  cardColumn->setContentsMargins(15, 15, 15, 10);
  stateLine_ = new QLabel;
  stateLine_->setObjectName(QStringLiteral("progressStateLine"));
  QFont stateFont = stateLine_->font();
  stateFont.setPixelSize(20);
  stateLine_->setFont(stateFont);
  cardColumn->addWidget(stateLine_);
  totalBar_ = new CustomProgressBar(0, 5);
  totalBar_->setObjectName(QStringLiteral("progressTotalBar"));
  cardColumn->addWidget(totalBar_);
  totalAnimation_ = new QVariantAnimation(this);
  totalAnimation_->setEasingCurve(easeOut());
  connect(totalAnimation_, &QVariantAnimation::valueChanged, totalBar_,
          [this](const QVariant& value) { totalBar_->setProgress(value.toDouble()); });
  details_ = new QWidget;
  details_->setObjectName(QStringLiteral("progressDetails"));
  detailsOpacity_ = new QGraphicsOpacityEffect(details_);
  detailsOpacity_->setOpacity(1.0);
  details_->setGraphicsEffect(detailsOpacity_);
  detailsFade_ = new QVariantAnimation(this);
  connect(detailsFade_, &QVariantAnimation::valueChanged, detailsOpacity_,
          [this](const QVariant& value) { detailsOpacity_->setOpacity(value.toDouble()); });
  // The fade ends after showing as well as after hiding, and detailsShown_ tells which. Hiding
  // waits until here because a widget hidden earlier would vanish before it had faded.
  connect(detailsFade_, &QVariantAnimation::finished, details_, [this] {
    if (!detailsShown_) details_->hide();
  });
  auto* detailColumn = new QVBoxLayout(details_);
  detailColumn->setContentsMargins(0, 5, 0, 0);
  filesLine_ = new QLabel;
  filesLine_->setObjectName(QStringLiteral("progressFilesLine"));
  sizeLine_ = new QLabel;
  sizeLine_->setObjectName(QStringLiteral("progressSizeLine"));
  speedLine_ = new QLabel;
  speedLine_->setObjectName(QStringLiteral("progressSpeedLine"));
  detailColumn->addWidget(filesLine_);
  detailColumn->addWidget(sizeLine_);
  detailColumn->addWidget(speedLine_);
  details_->hide();
  cardColumn->addWidget(details_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  advanced_ = new Button(ButtonKind::text);
  advanced_->setObjectName(QStringLiteral("progressAdvancedButton"));
  advanced_->setMaterialIcon(MaterialIcon::info);
  mainButton_ = new Button(ButtonKind::text);
  mainButton_->setObjectName(QStringLiteral("progressMainButton"));
  buttons->addWidget(advanced_);
  buttons->addWidget(mainButton_);
  cardColumn->addLayout(buttons);
}

void ProgressCard::animateTotalTo(double target) {
  // The page calls this at each redraw. Without this test an unchanged target would restart the
  // 200 ms run again and again.
  if (target == totalTarget_) return;
  totalTarget_ = target;
  totalAnimation_->stop();
  const int duration = animationDuration(animations_.get(), kAnimationMs);
  if (duration <= 0) {
    totalBar_->setProgress(target);
    return;
  }
  totalAnimation_->setDuration(duration);
  // Starts at what the bar shows, not at the old target: a bar at 0.3 on its way to 0.5 that gets
  // 0.6 runs from 0.3 to 0.6.
  totalAnimation_->setStartValue(totalBar_->progress());
  totalAnimation_->setEndValue(target);
  totalAnimation_->start();
}

void ProgressCard::showDetails(bool shown) {
  detailsShown_ = shown;
  detailsFade_->stop();
  const int duration = animationDuration(animations_.get(), kAnimationMs);
  if (duration <= 0) {
    detailsOpacity_->setOpacity(1.0);
    details_->setVisible(shown);
    return;
  }
  // Only hidden details start from transparent. Details caught halfway through fading out keep
  // their opacity and turn back from there.
  if (shown && !details_->isVisible()) {
    detailsOpacity_->setOpacity(0.0);
    details_->show();
  }
  detailsFade_->setDuration(duration);
  detailsFade_->setStartValue(detailsOpacity_->opacity());
  detailsFade_->setEndValue(shown ? 1.0 : 0.0);
  detailsFade_->start();
}

}  // namespace bryndle
