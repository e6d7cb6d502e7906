#include "common/util/remaining_time.h"

#include <algorithm>

namespace bryndle {

QString getRemainingTime(std::int64_t bytesPerSecond, std::int64_t remainingBytes) {
  if (bytesPerSecond <= 0) return QStringLiteral("-:--");
  const std::int64_t seconds = std::max<std::int64_t>(remainingBytes, 0) / bytesPerSecond;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace bryndle
