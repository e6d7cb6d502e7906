#pragma once

#include <QObject>

namespace bryndle::plugins {

// The state the taskbar button shows beside its progress.
enum class TaskbarState { none, indeterminate, normal, error, paused };

// Progress on the program's taskbar button; platforms without one do nothing.
class TaskbarPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // `done` out of `total`.
  virtual void setProgress(qint64 done, qint64 total) = 0;
  virtual void setState(TaskbarState state) = 0;
};

}  // namespace bryndle::plugins
