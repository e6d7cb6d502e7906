#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/isolate/isolate_thread.h"
#include "common/isolate/receive_port.h"

namespace bryndle {

// The main thread's handle of one worker: it owns the worker's thread and the main thread's
// port for it. Copies of a connector share one handle; the last one to go stops the worker.
class IsolateHandle {
 public:
  // How long the last owner waits for a worker that is still running; a worker that takes
  // longer is left to end on its own rather than destroyed while it runs.
  static constexpr std::chrono::milliseconds kJoinTimeout{3000};

  IsolateHandle(std::unique_ptr<IsolateThread> thread, std::unique_ptr<ReceivePort> mainPort);
  ~IsolateHandle();
  IsolateHandle(const IsolateHandle&) = delete;
  IsolateHandle& operator=(const IsolateHandle&) = delete;

  const QString& name() const { return thread_->name(); }
  // Ends the worker's event loop: it handles no further event, whatever it was doing.
  void kill();
  bool isRunning() const { return thread_ && thread_->isRunning(); }
  QThread* thread() const { return thread_.get(); }

 private:
  std::unique_ptr<IsolateThread> thread_;
  std::unique_ptr<ReceivePort> mainPort_;
};

// Kills the workers and waits, from the event loop, until their threads have ended or
// `timeout` has passed; answers whether all of them ended in time.
QCoro::Task<bool> killIsolates(std::vector<std::shared_ptr<IsolateHandle>> handles,
                               std::chrono::milliseconds timeout);

}  // namespace bryndle
