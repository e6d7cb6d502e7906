/*
 * Lets plain synchronous tests work with coroutines, streams and log output from several threads.
 * Tasks and streams write into shared records, and the test spins the event loop until the
 * record's done flag is set, then reads the rest.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "common/util/logger.h"
#include "core/stream.h"
#include "support/event_loop.h"

// GoogleTest finds PrintTo through the namespace of the argument's type, so it must sit in the one
// that holds QString.
QT_BEGIN_NAMESPACE
// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace bryndle::test {

template <class T>
struct TaskOutcome {
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
};

// Both parameters are taken by value, so the coroutine keeps them alive across its suspensions.
template <class T>
QCoro::Task<void> driveTask(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
  try {
    outcome->value.emplace(co_await task);
  } catch (...) {
    outcome->error = std::current_exception();
  }
  // Set last, because the waiting side reads value and error as soon as it sees this.
  outcome->done = true;
}

inline QCoro::Task<void> driveVoidTask(QCoro::Task<void> task,
                                       std::shared_ptr<TaskOutcome<bool>> outcome) {
  try {
    co_await task;
    // There is no value to store, so true marks success.
    outcome->value = true;
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
}

// Runs the event loop until the task has finished (bounded) and answers its value, rethrowing
// what it threw.
template <class T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 5000) {
  // Shared ownership matters on a timeout: the caller leaves by exception while the task may still
  // finish and write here.
  auto outcome = std::make_shared<TaskOutcome<T>>();
  driveTask(std::move(task), outcome);
  if (!processEventsUntil([&] { return outcome->done; }, timeoutMs)) {
    throw std::runtime_error("task did not finish in time");
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
  return std::move(*outcome->value);
}

inline void awaitVoidTask(QCoro::Task<void> task, int timeoutMs = 5000) {
  auto outcome = std::make_shared<TaskOutcome<bool>>();
  driveVoidTask(std::move(task), outcome);
  if (!processEventsUntil([&] { return outcome->done; }, timeoutMs)) {
    throw std::runtime_error("task did not finish in time");
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
}

// Everything one stream delivered.
template <class T>
struct CollectedStream {
  QList<T> items;
  QStringList errors;
  bool done = false;
};

// Returns at once, usually still empty; the callbacks hold the record too, so it outlives a caller
// that drops it.
template <class T>
std::shared_ptr<CollectedStream<T>> collect(Stream<T> stream) {
  auto collected = std::make_shared<CollectedStream<T>>();
  stream.listen([collected](const T& item) { collected->items.append(item); },
                [collected](const StreamError& error) { collected->errors << error.message(); },
                [collected] { collected->done = true; });
  return collected;
}

// Captures the log lines of every thread while it lives.
class ThreadLogCapture {
 public:
  // The store is static and emptied here, so only one capture can be in use at a time.
  ThreadLogCapture() {
    std::lock_guard lock(mutex());
    store().clear();
    setLogSink(&ThreadLogCapture::sink);
  }
  ~ThreadLogCapture() { setLogSink(nullptr); }

  // Hands out a copy, so callers can walk through it while other threads go on logging.
  QStringList lines() const {
    std::lock_guard lock(mutex());
    return store();
  }
  bool contains(const QString& text) const {
    for (const auto& line : lines()) {
      if (line.contains(text)) return true;
    }
    return false;
  }

 private:
  // Function statics outlast each capture, so the sink never depends on a live object.
  static std::mutex& mutex() {
    static std::mutex instance;
    return instance;
  }
  static QStringList& store() {
    static QStringList instance;
    return instance;
  }
  static void sink(const QString& text) {
    std::lock_guard lock(mutex());
    store() << text;
  }
};

}  // namespace bryndle::test
