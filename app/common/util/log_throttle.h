#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace bryndle {

// Lets the first of a run of like log lines through, then at most one per interval, and counts
// the ones it held back, so that a peer sending bad input in bulk cannot flood the log.
class LogThrottle {
 public:
  // Milliseconds of a monotonic clock.
  using Clock = std::function<qint64()>;

  explicit LogThrottle(qint64 intervalMs, Clock clock = steadyClock())
      : intervalMs_(intervalMs), clock_(std::move(clock)) {}

  // Nothing when this line is to be held back; otherwise how many were held back since the
  // last one let through.
  std::optional<qint64> pass() {
    const qint64 now = clock_();
    if (lastPassed_ && now - *lastPassed_ < intervalMs_) {
      ++heldBack_;
      return std::nullopt;
    }
    lastPassed_ = now;
    return std::exchange(heldBack_, 0);
  }

  static Clock steadyClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
  }

 private:
  qint64 intervalMs_;
  Clock clock_;
  std::optional<qint64> lastPassed_;
  qint64 heldBack_ = 0;
};

}  // namespace bryndle
