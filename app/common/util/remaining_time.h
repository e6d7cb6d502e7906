#pragma once

#include <QString>

#include <cstdint>

namespace bryndle {

// The time a transfer still needs, as minutes (not carried into hours), ":" and two-digit
// seconds. A speed of zero or less has no estimate and gives "-:--".
QString getRemainingTime(std::int64_t bytesPerSecond, std::int64_t remainingBytes);

}  // namespace bryndle
