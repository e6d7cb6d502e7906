/*
 * Waits for a deadline with a single-shot timer that restarts itself until the deadline has really
 * passed.
 */
#include "common/http/request_deadline.h"

#include <algorithm>
#include <chrono>

namespace bryndle {
namespace {

constexpr std::chrono::milliseconds kLongestTimerStep = std::chrono::hours(24);

std::chrono::milliseconds nextStep(const QDeadlineTimer& deadline) {
  return std::clamp(std::chrono::milliseconds(deadline.remainingTime()),
                    std::chrono::milliseconds(0), kLongestTimerStep);
}

}  // namespace

void armRequestDeadline(QTimer& timer, QDeadlineTimer deadline, std::function<void()> onExpired) {
  timer.setSingleShot(true);
  // The timer is also the context object, so the connection ends with it and the captured
  // reference stays valid. Each call adds a connection, so arm a timer once.
  QObject::connect(&timer, &QTimer::timeout, &timer,
                   [&timer, deadline, onExpired = std::move(onExpired)] {
                     // For a 30-hour deadline the first step ends after 24 hours and a second of
                     // about 6 follows.
                     if (!deadline.hasExpired()) {
                       timer.start(nextStep(deadline));
                       return;
                     }
                     onExpired();
                   });
  timer.start(nextStep(deadline));
}

}  // namespace bryndle
