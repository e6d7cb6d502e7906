#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace bryndle {

enum class LogLevel : int {
  All = 0,
  Fine = 500,
  Info = 800,
  Warning = 900,
  Severe = 1000,
};

QString logLevelName(LogLevel level);

struct LogRecord {
  LogLevel level = LogLevel::Info;
  QString message;
  QString loggerName;
  std::chrono::system_clock::time_point time;
  std::optional<QString> error;
  std::optional<QString> stackTrace;
};

// "YYYY-MM-DD HH:MM:SS.mmm" in local time, with three more digits when the microseconds
// are not all zero.
QString formatLogTime(std::chrono::system_clock::time_point time);

// The printed form of one record: the line, then the error and the stack trace on lines
// of their own. Lines are joined by '\n', without a trailing one.
QString formatLogRecord(const LogRecord& record);

// Text that came from outside (a peer's alias, a file name, a parameter) as a log line may
// carry it: cut to `longest` characters, with the original length named when it was cut.
inline constexpr qsizetype kLongestOutsideTextInLog = 200;
QString clippedForLog(const QString& text, qsizetype longest = kLongestOutsideTextInLog);

// The longest message and error text a record prints; the rest is cut the same way, so that
// no line is ever as large as what a peer can send.
inline constexpr qsizetype kLongestLogText = 8 * 1024;

// Sets the root level (the same in every thread) and starts printing to standard output.
// Lines are printed in batches, one write for each: a batch goes out at the latest
// kLogBatchDelayMs after its first line, at once when it reaches kLogBatchBytes, with any
// warning or severe record (and everything logged before it), and at exit. Every line keeps
// the time it was logged at, and all lines come out whole and in the order they were logged.
void initLogger(LogLevel level);
inline constexpr int kLogBatchDelayMs = 50;
inline constexpr qsizetype kLogBatchBytes = 64 * 1024;
// Prints the lines gathered so far now; the program also does so at its exit.
void flushLog();
LogLevel rootLogLevel();
bool isLoggable(LogLevel level);

// Test hook: receives every printed text instead of standard output, record by record, at once;
// pass nullptr to restore.
using LogSink = void (*)(const QString& text);
void setLogSink(LogSink sink);

// Test hook: receives each batch of lines (UTF-8, each ending in '\n') that would go to
// standard output in one write; pass nullptr to restore.
using LogBatchWriter = void (*)(const QByteArray& batch);
void setLogBatchWriter(LogBatchWriter writer);

// A named logger. Cheap to create; every service keeps one with its fixed name.
class Logger {
 public:
  explicit Logger(QString name) : name_(std::move(name)) {}

  const QString& name() const { return name_; }

  void log(LogLevel level, const QString& message, std::optional<QString> error = std::nullopt,
           std::optional<QString> stackTrace = std::nullopt) const;

  void fine(const QString& message) const { log(LogLevel::Fine, message); }
  void info(const QString& message) const { log(LogLevel::Info, message); }
  void warning(const QString& message, std::optional<QString> error = std::nullopt,
               std::optional<QString> stackTrace = std::nullopt) const {
    log(LogLevel::Warning, message, std::move(error), std::move(stackTrace));
  }
  void severe(const QString& message, std::optional<QString> error = std::nullopt,
              std::optional<QString> stackTrace = std::nullopt) const {
    log(LogLevel::Severe, message, std::move(error), std::move(stackTrace));
  }

 private:
  QString name_;
};

}  // namespace bryndle
