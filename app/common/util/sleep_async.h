#pragma once

#include <chrono>
#include <cstdint>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace bryndle {

// Completes after `milliseconds` on the calling thread's event loop, without blocking it.
inline QCoro::Task<> sleepAsync(std::int64_t milliseconds) {
  co_await QCoro::sleepFor(std::chrono::milliseconds(milliseconds));
}

}  // namespace bryndle
