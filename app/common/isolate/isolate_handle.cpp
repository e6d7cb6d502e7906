#include "common/isolate/isolate_handle.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <set>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "core/answer_channel.h"

namespace bryndle {

IsolateHandle::IsolateHandle(std::unique_ptr<IsolateThread> thread,
                             std::unique_ptr<ReceivePort> mainPort)
    : thread_(std::move(thread)), mainPort_(std::move(mainPort)) {}

IsolateHandle::~IsolateHandle() {
  if (mainPort_) {
    mainPort_->close();
    // This may run inside the port's own delivery: let the event loop free it.
    mainPort_.release()->deleteLater();
  }
  if (!thread_) return;
  if (thread_->isRunning()) {
    thread_->quit();
    if (!thread_->wait(QDeadlineTimer(kJoinTimeout))) {
      Logger(QString(logger_names::childIsolateMain))
          .severe(QStringLiteral("Isolate did not stop in time: ") + thread_->name());
      // Destroying a running thread would abort the process; let it end on its own.
      QThread* orphan = thread_.release();
      QObject::connect(orphan, &QThread::finished, orphan, [orphan] {
        orphan->wait();  // past run(): only its last tidying up is left
        orphan->deleteLater();
      });
      return;
    }
  }
  thread_.reset();
}

void IsolateHandle::kill() {
  if (thread_) thread_->quit();
}

QCoro::Task<bool> killIsolates(std::vector<std::shared_ptr<IsolateHandle>> handles,
                               std::chrono::milliseconds timeout) {
  AnswerChannel<bool> stopped;
  QObject context;
  auto pending = std::make_shared<std::set<QThread*>>();
  auto settle = [pending, stopped](QThread* thread) mutable {
    pending->erase(thread);
    if (pending->empty()) stopped.resolve(true);
  };
  for (const auto& handle : handles) {
    if (!handle || !handle->thread()) continue;
    handle->kill();
    QThread* thread = handle->thread();
    pending->insert(thread);
    QObject::connect(thread, &QThread::finished, &context,
                     [settle, thread]() mutable { settle(thread); });
  }
  // Checked after connecting, so that no thread can end unseen in between.
  for (const auto& handle : handles) {
    if (handle && handle->thread() && handle->thread()->isFinished()) settle(handle->thread());
  }
  if (pending->empty()) stopped.resolve(true);
  QTimer::singleShot(timeout, &context, [stopped]() mutable { stopped.resolve(false); });
  const bool inTime = (co_await stopped.wait()).value_or(false);
  // A thread that has signalled its end is past run() and only tidying up: join it.
  for (const auto& handle : handles) {
    if (handle && handle->thread() && !pending->contains(handle->thread())) {
      handle->thread()->wait(QDeadlineTimer(IsolateHandle::kJoinTimeout));
    }
  }
  co_return inTime;
}

}  // namespace bryndle
