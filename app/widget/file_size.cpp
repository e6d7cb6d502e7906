/*
 * Compares the count with powers of 1024 to pick a unit, then divides as a double.
 */
#include "widget/file_size.h"

namespace bryndle {

QString asReadableFileSize(std::int64_t bytes) {
  constexpr std::int64_t kKilo = 1024;
  constexpr std::int64_t kMega = kKilo * 1024;
  constexpr std::int64_t kGiga = kMega * 1024;
  // QString::number formats in the C locale, never the system's.
  const auto oneDecimal = [](double value) { return QString::number(value, 'f', 1); };
  // Negative counts end up here too: -5 gives "-5 B".
  if (bytes < kKilo) return QString::number(bytes) + QStringLiteral(" B");
  if (bytes < kMega) return oneDecimal(bytes / double(kKilo)) + QStringLiteral(" KB");
  if (bytes >= kGiga) return oneDecimal(bytes / double(kGiga)) + QStringLiteral(" GB");
  // The unit is picked before rounding, so 1073741823 bytes stay here and round up to 1024.0.
  return oneDecimal(bytes / double(kMega)) + QStringLiteral(" MB");
}

}  // namespace bryndle
