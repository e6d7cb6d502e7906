#pragma once

#include <QString>
#include <QStringList>

#include "common/util/logger.h"

namespace bryndle::test {

inline QStringList& capturedLog() {
  static QStringList lines;
  return lines;
}

// Collects every printed log line while it lives.
class LogCapture {
 public:
  LogCapture() {
    capturedLog().clear();
    initLogger(LogLevel::All);
    setLogSink([](const QString& text) { capturedLog().append(text); });
  }
  ~LogCapture() { setLogSink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool contains(const QString& part) const {
    for (const QString& line : capturedLog()) {
      if (line.contains(part)) return true;
    }
    return false;
  }
  // The lines that hold `part`, in the order they were logged.
  QStringList linesWith(const QString& part) const {
    QStringList lines;
    for (const QString& line : capturedLog()) {
      if (line.contains(part)) lines << line;
    }
    return lines;
  }
};

}  // namespace bryndle::test
