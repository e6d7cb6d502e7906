#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "support/event_loop.h"

namespace bryndle::test {

// The end of a task run from a test: its value, or the exception it ended with.
template <class T>
struct TaskOutcome {
  bool done = false;
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;

  // Rethrows the task's exception as itself, for EXPECT_THROW-style checks.
  template <class E>
  std::optional<E> errorAs() const {
    if (!error) return std::nullopt;
    try {
      std::rethrow_exception(error);
    } catch (const E& typed) {
      return typed;
    } catch (...) {
    }
    return std::nullopt;
  }
};

// Runs the task on this thread's event loop until it ends, for at most `timeoutMs`.
template <class T>
std::shared_ptr<TaskOutcome<T>> awaitTask(QCoro::Task<T> task, int timeoutMs = 15000) {
  auto outcome = std::make_shared<TaskOutcome<T>>();
  auto runner = [](QCoro::Task<T> task,
                   std::shared_ptr<TaskOutcome<T>> outcome) -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        outcome->value = true;
      } else {
        outcome->value = co_await std::move(task);
      }
    } catch (...) {
      outcome->error = std::current_exception();
    }
    outcome->done = true;
  };
  auto running = runner(std::move(task), outcome);
  processEventsUntil([&] { return outcome->done; }, timeoutMs);
  return outcome;
}

// Runs the task like awaitTask, and gives its value or rethrows what it ended with
// (QCoro::waitFor would wait forever on an exception); throws when it did not end in time.
template <class T>
T runTask(QCoro::Task<T> task, int timeoutMs = 10000) {
  const auto outcome = awaitTask(std::move(task), timeoutMs);
  if (!outcome->done) throw std::runtime_error("the task did not end in time");
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

}  // namespace bryndle::test
