#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

namespace bryndle::plugins {

// The main window: size, position, visibility and close interception, in logical pixels.
class WindowManagerPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The frame's position and the content's size.
  virtual QRect geometry() const = 0;
  virtual void setGeometry(const QRect& geometry) = 0;
  virtual void setMinimumSize(const QSize& size) = 0;
  virtual void center() = 0;
  virtual bool isVisible() const = 0;
  virtual bool isMinimized() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  virtual void minimize() = 0;
  // While set, closing the window emits closeRequested and leaves it open.
  virtual void setPreventClose(bool prevent) = 0;
  virtual bool isPreventClose() const = 0;
  // Closes the window for good, past any interception.
  virtual void destroy() = 0;

 Q_SIGNALS:
  void closeRequested();
  void moved();
  void resized();
  void minimized();
  void restored();
  void shown();
  void hidden();
};

}  // namespace bryndle::plugins
