#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace bryndle {

// The time a transfer still needs, as minutes (not carried into hours), ":" and two-digit
// seconds. A speed of zero or less has no estimate and gives "-:--".
QString getRemainingTime(std::int64_t bytesPerSecond, std::int64_t remainingBytes);

// Speed in bytes per second, only once 512000 bytes moved and time has passed:
// current × 1000 / elapsed ms, elapsed running to the end time or, before it, to now.
std::optional<std::int64_t> transferSpeed(std::int64_t currentBytes,
                                          std::optional<std::int64_t> startTime,
                                          std::optional<std::int64_t> endTime, std::int64_t now);

// The remaining time of the progress page's bottom card: recomputed from the speed at most
// once a second (the first time at once), however often the page redraws; kept while there
// is no speed.
class RemainingTime {
 public:
  void update(std::optional<std::int64_t> speed, std::int64_t remainingBytes, std::int64_t now);
  // "m:ss", or nothing before the first computation.
  const std::optional<QString>& text() const { return text_; }

 private:
  std::int64_t lastMs_ = 0;
  std::optional<QString> text_;
};

}  // namespace bryndle
