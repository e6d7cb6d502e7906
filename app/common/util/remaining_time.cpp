/*
 * Turns byte counts and millisecond times into a transfer speed and a remaining-time text, in
 * whole-number arithmetic that rounds down.
 */
#include "common/util/remaining_time.h"

#include <algorithm>

namespace bryndle {

namespace {

constexpr std::int64_t kSpeedThreshold = 512000;

}  // namespace

QString getRemainingTime(std::int64_t bytesPerSecond, std::int64_t remainingBytes) {
  if (bytesPerSecond <= 0) return QStringLiteral("-:--");
  // A negative remainder counts as zero. 1,250,000 bytes at 10,000 per second give 125 seconds,
  // shown as "2:05".
  const std::int64_t seconds = std::max<std::int64_t>(remainingBytes, 0) / bytesPerSecond;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<std::int64_t> transferSpeed(std::int64_t currentBytes,
                                          std::optional<std::int64_t> startTime,
                                          std::optional<std::int64_t> endTime, std::int64_t now) {
  if (!startTime || currentBytes < kSpeedThreshold) return std::nullopt;
  const std::int64_t elapsed = endTime.value_or(now) - *startTime;
  if (elapsed <= 0) return std::nullopt;
  // Multiplying first keeps the precision: 1,024,000 bytes in 3000 ms give 341,333 bytes per
  // second.
  return currentBytes * 1000 / elapsed;
}

void RemainingTime::update(std::optional<std::int64_t> speed, std::int64_t remainingBytes,
                           std::int64_t now) {
  // An early return keeps the previous text and leaves lastMs_ alone, so the next usable speed
  // isn't delayed.
  if (!speed || *speed <= 0 || now - lastMs_ < 1000) return;
  text_ = getRemainingTime(*speed, remainingBytes);
  lastMs_ = now;
}

}  // namespace bryndle
