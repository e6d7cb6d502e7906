#pragma once

#include <QWidget>

class QVariantAnimation;

namespace bryndle {

// A ring in the theme's primary colour, three quarters drawn, that turns once every 1.2 s
// while it is shown (and stands still when `animate` is false).
class BusyRing : public QWidget {
 public:
  BusyRing(int size, bool animate, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation* turn_ = nullptr;
  int angle_ = 0;
};

}  // namespace bryndle
