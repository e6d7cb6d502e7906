#pragma once

#include "support/event_loop.h"
#include "util/native/file_save_error.h"
#include "util/native/file_saver.h"
#include "util/native/saving_file.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace bryndle::test {

// Runs a task to its end on the event loop, bounded; the error it threw, if any, in `error`.
template <class T>
std::optional<T> runTask(QCoro::Task<T> task, std::exception_ptr* error = nullptr,
                         int timeoutMs = 10000) {
  struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
  };
  auto outcome = std::make_shared<Outcome>();
  auto runner = [](QCoro::Task<T> inner, std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
    try {
      out->value.emplace(co_await std::move(inner));
    } catch (...) {
      out->error = std::current_exception();
    }
    out->done = true;
  }(std::move(task), outcome);
  if (!processEventsUntil([&] { return outcome->done; }, timeoutMs)) {
    ADD_FAILURE() << "task did not end in time";
    return std::nullopt;
  }
  if (error) *error = outcome->error;
  return std::move(outcome->value);
}

inline void runTask(QCoro::Task<void> task, std::exception_ptr* error = nullptr,
                    int timeoutMs = 10000) {
  auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
    co_await std::move(inner);
    co_return true;
  }(std::move(task));
  runTask(std::move(wrapped), error, timeoutMs);
}

inline QString errorText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const FileSaveError& saveError) {
    return saveError.message();
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  }
  return {};
}

inline QCoro::Task<bool> pumpBody(SavingFile* file, QByteArray body, qsizetype chunkSize) {
  for (qsizetype offset = 0; offset < body.size(); offset += chunkSize) {
    if (file->write(body.mid(offset, chunkSize))) continue;
    const bool ready = co_await file->waitUntilReady();
    if (!ready) co_return false;
  }
  co_return !file->hasFailed();
}

// Feeds `data` in chunks of `chunkSize` the way the upload route does, pausing while the file
// asks for it. Answers false when the file failed or was aborted on the way.
inline bool writeAll(SavingFile& file, const QByteArray& data, qsizetype chunkSize = 64 * 1024) {
  return runTask(pumpBody(&file, data, chunkSize)).value_or(false);
}

}  // namespace bryndle::test
