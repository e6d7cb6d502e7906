#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "support/event_loop.h"

namespace bryndle::test {

// Runs the task on this thread's event loop until it ends, bounded in time, and gives its
// value or rethrows what it ended with (QCoro::waitFor would wait forever on an exception).
template <class T>
T runTask(QCoro::Task<T> task, int timeoutMs = 10000) {
  struct Outcome {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  };
  auto outcome = std::make_shared<Outcome>();
  auto runner = [](QCoro::Task<T> task, std::shared_ptr<Outcome> outcome) -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
      } else {
        outcome->value = co_await std::move(task);
      }
    } catch (...) {
      outcome->error = std::current_exception();
    }
    outcome->done = true;
  };
  auto running = runner(std::move(task), outcome);
  if (!processEventsUntil([&] { return outcome->done; }, timeoutMs)) {
    throw std::runtime_error("the task did not end in time");
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

}  // namespace bryndle::test
