/*
 * Formats a log entry for reading, with its timestamp converted to local time and shown to the
 * millisecond.
 */
#include "model/log_entry.h"

namespace bryndle {

QString toString(const LogEntry& entry) {
  return QStringLiteral("LogEntry(timestamp: ") +
         entry.timestamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
         QStringLiteral(", log: ") + entry.log + QLatin1Char(')');
}

}  // namespace bryndle
