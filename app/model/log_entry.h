#pragma once

#include <QDateTime>
#include <QString>

#include <boost/describe/class.hpp>

namespace bryndle {

// One line kept in memory by the HTTP and discovery logs; never stored or sent.
struct LogEntry {
  QDateTime timestamp;  // local time at which the entry was added
  QString log;

  bool operator==(const LogEntry&) const = default;
};
BOOST_DESCRIBE_STRUCT(LogEntry, (), (timestamp, log))

// "LogEntry(timestamp: 2024-01-02 03:04:05.006, log: ...)", the time in local time.
QString toString(const LogEntry& entry);

}  // namespace bryndle
