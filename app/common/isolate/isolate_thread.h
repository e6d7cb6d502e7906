#pragma once

#include <QString>
#include <QThread>

#include <functional>
#include <memory>

#include "common/isolate/receive_port.h"

namespace bryndle {

namespace detail {
// Posted to the main thread's port of a worker as the very last thing its thread does.
struct IsolateExited {};
}  // namespace detail

// The thread of one worker. Its objects are built by `body` inside the thread, live while the
// thread's event loop runs and are destroyed inside the thread when the loop has ended; then
// the main thread is told through `exitPort`.
class IsolateThread : public QThread {
 public:
  using Body = std::function<std::shared_ptr<void>()>;

  IsolateThread(QString name, Body body, RawSendPort exitPort);

  const QString& name() const { return name_; }

 protected:
  void run() override;

 private:
  QString name_;
  Body body_;
  RawSendPort exitPort_;
};

}  // namespace bryndle
