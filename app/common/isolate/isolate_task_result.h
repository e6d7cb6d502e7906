#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

#include "core/stream.h"

namespace bryndle {

// One result of a task that yields many items: an item, the end, or a failure (which also ends).
template <class T>
struct IsolateTaskStreamResult {
  std::int64_t taskId = 0;
  bool done = false;
  std::optional<QString> error;
  std::optional<T> data;

  static IsolateTaskStreamResult item(std::int64_t taskId, T value) {
    return {taskId, false, std::nullopt, std::move(value)};
  }
  static IsolateTaskStreamResult end(std::int64_t taskId) {
    return {taskId, true, std::nullopt, std::nullopt};
  }
  static IsolateTaskStreamResult failure(std::int64_t taskId, QString error) {
    return {taskId, true, std::move(error), std::nullopt};
  }
};

// The two forms of the one result of a one-shot task.
template <class T>
struct IsolateTaskSuccessResult {
  std::int64_t taskId = 0;
  T result;
};

struct IsolateTaskErrorResult {
  std::int64_t taskId = 0;
  QString error;
};

template <class T>
using IsolateTaskResult = std::variant<IsolateTaskSuccessResult<T>, IsolateTaskErrorResult>;

template <class T>
std::int64_t taskIdOf(const IsolateTaskResult<T>& result) {
  return std::visit([](const auto& form) { return form.taskId; }, result);
}

// What the upload action hands its caller: the id to cancel by and the progress ratios.
struct IsolateHttpUploadActionResult {
  std::int64_t taskId = 0;
  Stream<double> progress;
};

}  // namespace bryndle
