/*
 * Writes each text to the logger and appends it to a list of the newest entries, which is rebuilt
 * and replaced as a whole.
 */
#include "provider/logs/log_list_service.h"

#include <QDateTime>

#include <algorithm>

namespace bryndle {

LogListService::LogListService(QLatin1String loggerName, QObject* parent)
    : Service<std::vector<LogEntry>>({}, parent), logger_(loggerName) {}

void LogListService::addLog(const QString& text) {
  logger_.info(text);
  std::vector<LogEntry> next;
  const auto& current = state();
  // Leaves room for the new entry: with a limit of 3 and 3 stored, the last 2 are kept and the
  // oldest drops out.
  const std::size_t kept = std::min(current.size(), kMaxEntries - 1);
  next.reserve(kept + 1);
  next.insert(next.end(), current.end() - static_cast<std::ptrdiff_t>(kept), current.end());
  next.push_back(LogEntry{QDateTime::currentDateTime(), text});
  setState(std::move(next));
}

}  // namespace bryndle
