#include "common/util/logger.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace bryndle {
namespace {

std::atomic<int> gRootLevel{static_cast<int>(LogLevel::Info)};
std::atomic<LogSink> gSink{nullptr};
std::atomic<LogBatchWriter> gBatchWriter{nullptr};

void writeLogBatch(const QByteArray& batch) {
  if (batch.isEmpty()) return;
  if (auto writer = gBatchWriter.load()) {
    writer(batch);
    return;
  }
  std::fwrite(batch.constData(), 1, static_cast<size_t>(batch.size()), stdout);
  std::fflush(stdout);
}

// Gathers printed lines and writes them in batches from a thread of its own, so that a burst
// of lines (a few for every received file) costs one write instead of one each.
class LogBatcher {
 public:
  void add(const QByteArray& line, bool urgent) {
    std::unique_lock lock(mutex_);
    if (stopped_) {
      // After the exit's flush: straight out, still behind anything being written.
      lock.unlock();
      const std::lock_guard output(outputMutex_);
      writeLogBatch(line);
      return;
    }
    const bool first = pending_.isEmpty();
    pending_.append(line);
    if (urgent || pending_.size() >= kLogBatchBytes) {
      lock.unlock();
      flush();
      return;
    }
    if (!flusher_.joinable()) {
      flusher_ = std::thread([this] { run(); });
    } else if (first) {
      wake_.notify_one();
    }
  }

  void flush() {
    // Taken and written under one lock: batches go out in the order their lines came.
    const std::lock_guard output(outputMutex_);
    QByteArray batch;
    {
      const std::lock_guard lock(mutex_);
      batch = std::exchange(pending_, QByteArray());
    }
    writeLogBatch(batch);
  }

  // At exit: what is gathered goes out, the thread ends, later lines are written one by one.
  void stop() {
    std::thread flusher;
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
      flusher = std::move(flusher_);
    }
    wake_.notify_one();
    if (flusher.joinable()) flusher.join();
    flush();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
      wake_.wait(lock, [this] { return stopped_ || !pending_.isEmpty(); });
      if (stopped_) break;
      // The lines of the next few milliseconds join the batch.
      wake_.wait_for(lock, std::chrono::milliseconds(kLogBatchDelayMs),
                     [this] { return stopped_; });
      lock.unlock();
      flush();
      lock.lock();
    }
  }

  std::mutex mutex_;        // guards the fields below
  std::mutex outputMutex_;  // held while a batch is taken and written
  std::condition_variable wake_;
  QByteArray pending_;
  std::thread flusher_;
  bool stopped_ = false;
};

void stopLogBatcherAtExit();

// Never destroyed: anything may log from its own destructor at exit, after the exit's flush.
LogBatcher& logBatcher() {
  static LogBatcher* const instance = [] {
    auto* batcher = new LogBatcher;
    std::atexit(stopLogBatcherAtExit);
    return batcher;
  }();
  return *instance;
}

void stopLogBatcherAtExit() { logBatcher().stop(); }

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

namespace {

// Appends the time as formatLogTime writes it.
void appendLogTime(QString& out, std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<microseconds>(time.time_since_epoch());
  auto seconds = duration_cast<std::chrono::seconds>(sinceEpoch);
  auto micros = (sinceEpoch - seconds).count();
  if (micros < 0) {
    micros += 1000000;
    seconds -= std::chrono::seconds(1);
  }
  const std::time_t whole = seconds.count();
  // Lines come many to a second: the date and time of the second are made once per thread.
  thread_local std::time_t cachedSecond = -1;
  thread_local char cachedText[32] = {};
  thread_local int cachedLength = 0;
  if (whole != cachedSecond || cachedLength <= 0) {
    std::tm local{};
    localtime_r(&whole, &local);
    cachedLength = std::snprintf(cachedText, sizeof cachedText, "%04d-%02d-%02d %02d:%02d:%02d",
                                 local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour, local.tm_min, local.tm_sec);
    cachedSecond = whole;
  }
  const auto digits = [](char* at, long long value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      at[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  char buffer[48];
  const int length = std::clamp(cachedLength, 0, 31);
  std::memcpy(buffer, cachedText, static_cast<size_t>(length));
  int end = length;
  buffer[end++] = '.';
  digits(buffer + end, micros / 1000, 3);
  end += 3;
  // Microseconds only when there are any beyond the milliseconds.
  if (micros % 1000 != 0) {
    digits(buffer + end, micros % 1000, 3);
    end += 3;
  }
  out += QLatin1String(buffer, end);
}

}  // namespace

QString formatLogTime(std::chrono::system_clock::time_point time) {
  QString text;
  appendLogTime(text, time);
  return text;
}

QString formatLogRecord(const LogRecord& record) {
  const QString level = logLevelName(record.level);
  // "[LEVEL]" right-justified to nine characters.
  const qsizetype padding = std::clamp<qsizetype>(9 - (level.size() + 2), 0, 7);
  QString text;
  // With room for the line end that the printed line gets.
  qsizetype size = 49 + record.loggerName.size() + record.message.size();
  if (record.error) size += 1 + record.error->size();
  if (record.stackTrace) size += 1 + record.stackTrace->size();
  text.reserve(size);
  appendLogTime(text, record.time);
  text += QLatin1Char(' ');
  text += QLatin1String("       ", padding);
  text += QLatin1Char('[');
  text += level;
  text += QLatin1String("] [");
  text += record.loggerName;
  text += QLatin1String("] ");
  text += record.message;
  if (record.error) {
    text += QLatin1Char('\n');
    text += *record.error;
  }
  if (record.stackTrace) {
    text += QLatin1Char('\n');
    text += *record.stackTrace;
  }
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

void setLogBatchWriter(LogBatchWriter writer) {
  flushLog();
  gBatchWriter.store(writer);
}

void flushLog() { logBatcher().flush(); }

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
  QString text = formatLogRecord(record);
  if (auto sink = gSink.load()) {
    sink(text);
    return;
  }
  text += QLatin1Char('\n');
  logBatcher().add(text.toUtf8(), level >= LogLevel::Warning);
}

}  // namespace bryndle
