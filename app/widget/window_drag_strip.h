#pragma once

#include <QRect>
#include <QWidget>

#include <functional>

namespace bryndle {

namespace plugins {
class WindowFramePlugin;
}

// A strip along the top edge of a page by which the window is dragged (where the platform
// draws no title bar of its own). Areas kept free, such as buttons under it, still take
// their presses.
class WindowDragStrip : public QWidget {
  Q_OBJECT
 public:
  WindowDragStrip(QWidget* parent, std::function<void(QWidget*)> startDrag);

  // A strip `height` pixels high over the top of `page`, following its width, that leaves
  // every button of the page free; it drags through the window-frame plug-in.
  static WindowDragStrip* overTopOf(QWidget* page, int height, plugins::WindowFramePlugin* frame);

  void keepFree(const QRect& area);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();

  std::function<void(QWidget*)> startDrag_;
  int height_ = 0;
};

}  // namespace bryndle
