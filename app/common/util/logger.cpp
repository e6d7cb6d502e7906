#include "common/util/logger.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace bryndle {
namespace {

std::atomic<int> gRootLevel{static_cast<int>(LogLevel::Info)};
std::atomic<LogSink> gSink{nullptr};
std::mutex gOutputMutex;

}  // namespace

QString logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::All:
      return QStringLiteral("ALL");
    case LogLevel::Fine:
      return QStringLiteral("FINE");
    case LogLevel::Info:
      return QStringLiteral("INFO");
    case LogLevel::Warning:
      return QStringLiteral("WARNING");
    case LogLevel::Severe:
      return QStringLiteral("SEVERE");
  }
  return QString::number(static_cast<int>(level));
}

QString formatLogTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<microseconds>(time.time_since_epoch());
  auto seconds = duration_cast<std::chrono::seconds>(sinceEpoch);
  auto micros = (sinceEpoch - seconds).count();
  if (micros < 0) {
    micros += 1000000;
    seconds -= std::chrono::seconds(1);
  }
  const std::time_t whole = seconds.count();
  std::tm local{};
  localtime_r(&whole, &local);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03lld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long long>(micros / 1000));
  QString text = QString::fromLatin1(buffer);
  if (micros % 1000 != 0) {
    text += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
  }
  return text;
}

QString formatLogRecord(const LogRecord& record) {
  const QString tag = QLatin1Char('[') + logLevelName(record.level) + QLatin1Char(']');
  QString text = formatLogTime(record.time) + QLatin1Char(' ') + tag.rightJustified(9) +
                 QStringLiteral(" [") + record.loggerName + QStringLiteral("] ") + record.message;
  if (record.error) text += QLatin1Char('\n') + *record.error;
  if (record.stackTrace) text += QLatin1Char('\n') + *record.stackTrace;
  return text;
}

QString clippedForLog(const QString& text, qsizetype longest) {
  if (text.size() <= longest) return text;
  return text.left(longest) + QStringLiteral("... (%1 characters)").arg(text.size());
}

void initLogger(LogLevel level) { gRootLevel.store(static_cast<int>(level)); }

LogLevel rootLogLevel() { return static_cast<LogLevel>(gRootLevel.load()); }

bool isLoggable(LogLevel level) { return static_cast<int>(level) >= gRootLevel.load(); }

void setLogSink(LogSink sink) { gSink.store(sink); }

void Logger::log(LogLevel level, const QString& message, std::optional<QString> error,
                 std::optional<QString> stackTrace) const {
  if (!isLoggable(level)) return;
  if (error) error = clippedForLog(*error, kLongestLogText);
  LogRecord record{level,
                   clippedForLog(message, kLongestLogText),
                   name_,
                   std::chrono::system_clock::now(),
                   std::move(error),
                   std::move(stackTrace)};
  const QString text = formatLogRecord(record);
  if (auto sink = gSink.load()) {
    sink(text);
    return;
  }
  const QByteArray bytes = text.toUtf8() + '\n';
  // Lines of different threads may interleave, but each line stays whole.
  std::lock_guard lock(gOutputMutex);
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

}  // namespace bryndle
