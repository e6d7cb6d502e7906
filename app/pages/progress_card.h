#pragma once

#include <QFrame>

#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

namespace bryndle {

class AnimationSwitch;
class Button;
class CustomProgressBar;

// The card at the bottom of the progress page: the state line, the total bar (which animates
// to each new value), the details that fade in and out, and the "Advanced" and main buttons.
class ProgressCard : public QFrame {
  Q_OBJECT
 public:
  // Reads the animation switch at each change (it may be set after the card is made).
  explicit ProgressCard(const std::unique_ptr<AnimationSwitch>& animations,
                        QWidget* parent = nullptr);

  QLabel* stateLine() const { return stateLine_; }
  QLabel* filesLine() const { return filesLine_; }
  QLabel* sizeLine() const { return sizeLine_; }
  QLabel* speedLine() const { return speedLine_; }
  Button* advanced() const { return advanced_; }
  Button* mainButton() const { return mainButton_; }

  // Where the total bar is going; it animates there over 200 ms while animations run.
  double totalTarget() const { return totalTarget_; }
  void animateTotalTo(double target);
  bool detailsShown() const { return detailsShown_; }
  // Shows or hides the details with a 200 ms cross-fade.
  void showDetails(bool shown);

 private:
  const std::unique_ptr<AnimationSwitch>& animations_;
  QLabel* stateLine_;
  CustomProgressBar* totalBar_;
  QVariantAnimation* totalAnimation_;
  double totalTarget_ = 0;
  QWidget* details_;
  QGraphicsOpacityEffect* detailsOpacity_;
  QVariantAnimation* detailsFade_;
  bool detailsShown_ = false;
  QLabel* filesLine_;
  QLabel* sizeLine_;
  QLabel* speedLine_;
  Button* advanced_;
  Button* mainButton_;
};

}  // namespace bryndle
