#pragma once

#include <QObject>

class QWidget;

namespace bryndle::plugins {

// Moving the window by dragging its content (the strip along the top of the home page).
class WindowFramePlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Starts a move of the window that holds `from`, driven by the pointer that is down now.
  virtual void startDrag(QWidget* from) = 0;
};

}  // namespace bryndle::plugins
