#pragma once

#include <QtGlobal>

#include <algorithm>
#include <utility>

#include "common/util/log_throttle.h"

namespace bryndle {

// A token bucket: lets up to `burst` events through at once and `perSecond` on average after
// that; what exceeds the rate is refused, so that a flood costs its receiver no more than the
// rate.
class RateLimit {
 public:
  // Milliseconds of a monotonic clock.
  using Clock = LogThrottle::Clock;

  RateLimit(int perSecond, int burst, Clock clock = LogThrottle::steadyClock())
      : perSecond_(perSecond),
        burst_(burst),
        clock_(std::move(clock)),
        tokens_(burst),
        last_(clock_()) {}

  // Whether one more event may pass now.
  bool take() {
    const qint64 now = clock_();
    if (now > last_) {
      tokens_ = std::min<double>(burst_, tokens_ + double(now - last_) * perSecond_ / 1000.0);
      last_ = now;
    }
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
  }

 private:
  int perSecond_;
  int burst_;
  Clock clock_;
  double tokens_;
  qint64 last_;
};

}  // namespace bryndle
