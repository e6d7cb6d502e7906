#pragma once

#include <QDateTime>
#include <QString>

#include "core/record.h"

namespace bryndle {

// One line kept in memory by the HTTP and discovery logs; never stored or sent.
struct LogEntry {
  QDateTime timestamp{};  // local time at which the entry was added
  QString log{};

  bool operator==(const LogEntry&) const = default;
};
BRYNDLE_RECORD(LogEntry, timestamp, log)

}  // namespace bryndle
