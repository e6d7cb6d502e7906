#pragma once

#include <QLatin1String>

#include <cstddef>
#include <vector>

#include "common/util/logger.h"
#include "core/service.h"
#include "model/log_entry.h"

namespace bryndle {

// An in-memory list of log lines of one kind, bounded so that a long session cannot grow it
// without end. It keeps the latest entries: the recent ones are those worth looking at.
class LogListService : public Service<std::vector<LogEntry>> {
 public:
  static constexpr std::size_t kMaxEntries = 200;

  // Writes the text at INFO on the logger, then appends it with the current time.
  void addLog(const QString& text);

 protected:
  LogListService(QLatin1String loggerName, QObject* parent);

 private:
  Logger logger_;
};

}  // namespace bryndle
