/*
 * Keeps a balance of milliseconds that runs down while the peer is waited for and is refilled by
 * the bytes it sends. setWaiting() and received() both call advance() first, so that the time
 * since the last look is charged under the old waiting state before that state or the credit
 * changes. The const queries work out the same charge without storing it, so asking never alters
 * the balance.
 */
#include "provider/network/server/rate_floor.h"

#include <algorithm>
#include <cmath>

namespace bryndle {

void RateFloor::start(qint64 now, bool waiting) {
  active_ = true;
  waiting_ = waiting;
  since_ = now;
  waitedMs_ = 0;
  bytes_ = 0;
  // The grace is never longer than the longest pause, which bounds every wait.
  creditMs_ = static_cast<double>(std::min(terms_.graceMs, terms_.longestPauseMs));
}

void RateFloor::advance(qint64 now) {
  // A time earlier than since_ charges nothing and does not move since_ back.
  const qint64 passed = std::max<qint64>(0, now - since_);
  since_ = std::max(since_, now);
  if (!waiting_) return;
  waitedMs_ += passed;
  creditMs_ = std::max(0.0, creditMs_ - static_cast<double>(passed));
}

void RateFloor::setWaiting(bool waiting, qint64 now) {
  if (!active_ || waiting == waiting_) return;
  advance(now);
  waiting_ = waiting;
}

void RateFloor::received(qint64 bytes, qint64 now) {
  if (!active_ || bytes <= 0) return;
  advance(now);
  // Bytes that came too late do not bring back a peer that has already run out.
  if (creditMs_ <= 0 && waiting_) return;
  bytes_ += bytes;
  // At a floor of 1000 bytes per second, 500 bytes earn 500 ms; a floor of 0 refills the credit to
  // the longest pause.
  const double earned = terms_.bytesPerSecond > 0 ? 1000.0 * static_cast<double>(bytes) /
                                                        static_cast<double>(terms_.bytesPerSecond)
                                                  : static_cast<double>(terms_.longestPauseMs);
  creditMs_ = std::min(static_cast<double>(terms_.longestPauseMs), creditMs_ + earned);
}

qint64 RateFloor::remainingMs(qint64 now) const {
  if (!active_) return terms_.longestPauseMs;
  double credit = creditMs_;
  if (waiting_) credit -= static_cast<double>(std::max<qint64>(0, now - since_));
  return std::max<qint64>(0, static_cast<qint64>(std::ceil(credit)));
}

qint64 RateFloor::bytesPerSecond(qint64 now) const {
  qint64 waited = waitedMs_;
  if (active_ && waiting_) waited += std::max<qint64>(0, now - since_);
  return bytes_ * 1000 / std::max<qint64>(1000, waited);
}

}  // namespace bryndle
