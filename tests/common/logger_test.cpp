/*
 * Checks the log from the format of one record to the batches written to standard output.
 * LoggerTest installs a sink that receives each record as text straight away, while LogBatchTest
 * installs a batch writer and so sees when lines are gathered, flushed or pushed out early. Both
 * capture into globals, because the hooks are plain functions, and both put the defaults back
 * afterwards. The last tests cover the write at program exit and the throttle for repeated lines,
 * which runs on a clock the test controls.
 */
#include "common/util/logger.h"
#include "common/util/log_throttle.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <unistd.h>
#include <array>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace bryndle {
namespace {

// Has no lock, unlike gBatches, since the tests that use this sink log from the test's own thread.
QStringList gPrinted;
void capture(const QString& text) { gPrinted << text; }

// The sink and the level are global to the process, so each test starts with an empty list and
// TearDown removes the hook; otherwise later tests would still log into gPrinted.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gPrinted.clear();
    setLogSink(&capture);
  }
  void TearDown() override {
    setLogSink(nullptr);
    initLogger(LogLevel::Info);
  }
};

// Builds the instant from local time because the formatted text is local too, which keeps the
// expected strings the same in every time zone. std::tm counts years from 1900 and months from 0.
// A negative tm_isdst lets mktime work out whether daylight saving applies. Microseconds are added
// afterwards, as std::tm holds nothing finer than seconds.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute,
                                                int second, int micros) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm)) +
         std::chrono::microseconds(micros);
}

// Three more digits appear when the part below a millisecond isn't zero: 12000 µs gives ".012",
// 12345 µs gives ".012345".
TEST_F(LoggerTest, TimeHasMillisecondsAndMicrosecondsOnlyWhenNotZero) {
  struct Case {
    int micros;
    const char* expected;
  };
  const std::array cases{
      Case{0, "2024-03-05 07:08:09.000"},
      Case{12000, "2024-03-05 07:08:09.012"},
      Case{12345, "2024-03-05 07:08:09.012345"},
      Case{999999, "2024-03-05 07:08:09.999999"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatLogTime(localTime(2024, 3, 5, 7, 8, 9, c.micros)),
              QString::fromLatin1(c.expected));
  }
}

// "[WARNING]" is the longest tag with nine characters and sets the width; the others are padded on
// the left so that the names after them line up.
TEST_F(LoggerTest, LevelTagIsRightAlignedInNineCharacters) {
  struct Case {
    LogLevel level;
    const char* tag;
  };
  const std::array cases{
      Case{LogLevel::Fine, "   [FINE]"},
      Case{LogLevel::Info, "   [INFO]"},
      Case{LogLevel::Warning, "[WARNING]"},
      Case{LogLevel::Severe, " [SEVERE]"},
  };
  const auto time = localTime(2024, 1, 2, 3, 4, 5, 6000);
  for (const auto& c : cases) {
    LogRecord record{c.level, QStringLiteral("x"), QStringLiteral("Init"), time, {}, {}};
    EXPECT_EQ(formatLogRecord(record), QStringLiteral("2024-01-02 03:04:05.006 ") +
                                           QLatin1String(c.tag) + QStringLiteral(" [Init] x"));
  }
}

TEST_F(LoggerTest, ErrorAndStackTraceFollowOnLinesOfTheirOwn) {
  initLogger(LogLevel::Info);
  Logger(QStringLiteral("Server"))
      .warning(QStringLiteral("failed"), QStringLiteral("the error"), QStringLiteral("#0 frame"));
  // The sink is called once per record, so the error and the stack trace arrive in the same text,
  // separated by line breaks.
  ASSERT_EQ(gPrinted.size(), 1);
  const QStringList lines = gPrinted.front().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[WARNING] [Server] failed")));
  EXPECT_EQ(lines[1], QStringLiteral("the error"));
  EXPECT_EQ(lines[2], QStringLiteral("#0 frame"));
}

// The level is looked up at each call, not when the Logger is made: the same object hides its fine
// record at Info and prints it after the switch to All.
TEST_F(LoggerTest, FineIsPrintedOnlyAtLevelAll) {
  Logger logger(QStringLiteral("HttpScanDiscovery"));
  initLogger(LogLevel::Info);
  logger.fine(QStringLiteral("hidden"));
  logger.info(QStringLiteral("shown"));
  initLogger(LogLevel::All);
  logger.fine(QStringLiteral("verbose"));
  ASSERT_EQ(gPrinted.size(), 2);
  EXPECT_TRUE(gPrinted[0].endsWith(QStringLiteral("[HttpScanDiscovery] shown")));
  EXPECT_TRUE(gPrinted[1].endsWith(QStringLiteral("   [FINE] [HttpScanDiscovery] verbose")));
  static const QRegularExpression line(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}(\\d{3})? "));
  EXPECT_TRUE(line.match(gPrinted[1]).hasMatch()) << gPrinted[1].toStdString();
}

// A text at the limit passes unchanged; one character more gets cut and gains a note with its
// original length. The 40 extra characters allowed below leave room for that note.
TEST_F(LoggerTest, TextFromOutsideIsCutToASaneLength) {
  struct Case {
    qsizetype length;
    bool cut;
  };
  for (const Case& test :
       std::array{Case{0, false}, Case{kLongestOutsideTextInLog, false},
                  Case{kLongestOutsideTextInLog + 1, true}, Case{8 * 1024 * 1024, true}}) {
    const QString clipped = clippedForLog(QString(test.length, QLatin1Char('a')));
    EXPECT_LE(clipped.size(), kLongestOutsideTextInLog + 40);
    EXPECT_EQ(clipped.contains(QStringLiteral("(%1 characters)").arg(test.length)), test.cut);
  }
  // A whole record never grows with what it was given either.
  initLogger(LogLevel::Info);
  Logger(QStringLiteral("Multicast"))
      .warning(QString(4 * 1024 * 1024, QLatin1Char('m')),
               QString(4 * 1024 * 1024, QLatin1Char('e')));
  ASSERT_EQ(gPrinted.size(), 1);
  // Message and error are 4 MiB each, so the bound shows that both parts are cut, not just the
  // message.
  EXPECT_LT(gPrinted.front().size(), 3 * kLongestLogText);
}

// What goes to standard output, batch by batch.
std::mutex gBatchesMutex;
QList<QByteArray> gBatches;
// Takes a lock because batches may come from a thread other than the test's, as the timed write
// and the threaded test show.
void captureBatch(const QByteArray& batch) {
  const std::lock_guard lock(gBatchesMutex);
  gBatches << batch;
}
// Moves the list out and leaves it empty under one lock, so a batch arriving meanwhile is neither
// lost nor seen twice.
QList<QByteArray> takeBatches() {
  const std::lock_guard lock(gBatchesMutex);
  return std::exchange(gBatches, {});
}
// The lines of the batches, each without its '\n', and whether every batch ended a line.
QStringList linesOf(const QList<QByteArray>& batches, bool* whole = nullptr) {
  // Splitting a batch that ends in a line break yields one empty last piece, which is skipped. An
  // unfinished line is still returned but sets whole to false.
  QStringList lines;
  if (whole) *whole = true;
  for (const QByteArray& batch : batches) {
    if (whole && !batch.endsWith('\n')) *whole = false;
    for (const QByteArray& line : batch.split('\n')) {
      if (!line.isEmpty()) lines << QString::fromUtf8(line);
    }
  }
  return lines;
}
// Cuts after the second "] ", behind the level and the logger name, and keeps the rest. A "] "
// inside the message therefore survives.
QString messageOf(const QString& line) { return line.section(QStringLiteral("] "), 2); }

class LogBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initLogger(LogLevel::Info);
    setLogBatchWriter(&captureBatch);
    // Drops what an earlier test left in the global list, after the writer is set and before the
    // test logs anything.
    takeBatches();
  }
  void TearDown() override {
    setLogBatchWriter(nullptr);
    initLogger(LogLevel::Info);
  }
};

// The order of the lines and the unbroken line ends are checked exactly, the number of batches
// loosely, since that depends on timing.
TEST_F(LogBatchTest, LinesWaitForABatchAndComeOutInOneWriteInTheirOrder) {
  const Logger logger(QStringLiteral("Receive"));
  for (int i = 0; i < 5; ++i) logger.info(QStringLiteral("line %1").arg(i));
  // Fifty milliseconds is far away for five calls; a very slow machine may split the batch,
  // never the order.
  flushLog();
  bool whole = false;
  const QList<QByteArray> batches = takeBatches();
  const QStringList lines = linesOf(batches, &whole);
  EXPECT_TRUE(whole);
  EXPECT_LE(batches.size(), 2);
  ASSERT_EQ(lines.size(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(messageOf(lines[i]), QStringLiteral("line %1").arg(i));
    EXPECT_TRUE(lines[i].contains(QStringLiteral("   [INFO] [Receive] ")))
        << lines[i].toStdString();
  }
  flushLog();
  EXPECT_TRUE(takeBatches().isEmpty()) << "nothing gathered, nothing written";
}

// The earlier info line must come out first, so an urgent record may not overtake what is already
// gathered. The error text adds a third line.
TEST_F(LogBatchTest, AWarningOrSevereRecordGoesOutAtOnceWithEverythingBeforeIt) {
  struct Case {
    LogLevel level;
    const char* tag;
  };
  for (const Case& test :
       std::array{Case{LogLevel::Warning, "[WARNING]"}, Case{LogLevel::Severe, " [SEVERE]"}}) {
    const Logger logger(QStringLiteral("Saver"));
    logger.info(QStringLiteral("before"));
    logger.log(test.level, QStringLiteral("bad"), QStringLiteral("the error"));
    // No flush, no waiting: the write happened inside the call.
    const QStringList lines = linesOf(takeBatches());
    ASSERT_EQ(lines.size(), 3) << test.tag;
    EXPECT_EQ(messageOf(lines[0]), QStringLiteral("before"));
    EXPECT_TRUE(lines[1].endsWith(QLatin1String(test.tag) + QStringLiteral(" [Saver] bad")));
    EXPECT_EQ(lines[2], QStringLiteral("the error"));
  }
}

TEST_F(LogBatchTest, ABatchGoesOutByItselfAfterAWhileAndWhenItIsFull) {
  const Logger logger(QStringLiteral("Receive"));
  logger.info(QStringLiteral("alone"));
  QStringList lines;
  // Bounded: the batch is due after kLogBatchDelayMs; five seconds is plenty on any machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls without calling flushLog(), as a flush would hide a timed write that never comes.
  while (lines.isEmpty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lines = linesOf(takeBatches());
  }
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(messageOf(lines[0]), QStringLiteral("alone"));

  // A full batch is written by the call that filled it, before that call returns. On a very
  // slow machine the timed write may take part of the lines first, so the lines go on until a
  // full batch came out, for at most twenty batches' worth.
  const QString text(1000, QLatin1Char('x'));
  // Each line is longer than its 1000 characters of text because of the prefix, so this many lines
  // are enough to reach kLogBatchBytes.
  const int perBatch = static_cast<int>(kLogBatchBytes / 1000) + 1;
  bool full = false;
  for (int i = 0; i < 20 * perBatch && !full; ++i) {
    logger.info(text);
    for (const QByteArray& batch : takeBatches()) full = full || batch.size() >= kLogBatchBytes;
  }
  EXPECT_TRUE(full);
  // Writes out and discards the remaining lines so that they don't reach a later test.
  flushLog();
  takeBatches();
}

// Order is promised within a thread, not between threads, so the check keeps a separate count for
// each one.
TEST_F(LogBatchTest, LinesOfManyThreadsStayWholeAndInEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const Logger logger(QStringLiteral("T%1").arg(t));
      for (int i = 0; i < kLines; ++i) {
        // Every hundredth line is a warning, which writes at once. That makes five immediate
        // writes per thread run against the gathering of the others.
        if (i % 100 == 99) {
          logger.warning(QStringLiteral("%1").arg(i));
        } else {
          logger.info(QStringLiteral("%1").arg(i));
        }
      }
    });
  }
  // The flush must come after the join, or lines logged later could be missing from the count of
  // 2000.
  for (std::thread& thread : threads) thread.join();
  flushLog();
  bool whole = false;
  const QStringList lines = linesOf(takeBatches(), &whole);
  EXPECT_TRUE(whole);
  ASSERT_EQ(lines.size(), kThreads * kLines);
  // next[t] is the number expected from thread t. A lost, repeated or swapped line breaks the
  // sequence.
  std::array<int, kThreads> next{};
  for (const QString& line : lines) {
    // The thread number is matched as a single digit, which holds for up to ten threads.
    static const QRegularExpression pattern(QStringLiteral("\\[T(\\d)\\] (\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    const int thread = match.captured(1).toInt();
    EXPECT_EQ(match.captured(2).toInt(), next[static_cast<size_t>(thread)]++);
  }
}

TEST(LogBatchExitTest, WhatIsGatheredIsWrittenWhenTheProgramExits) {
  // The threadsafe style runs the test binary anew for the child instead of only forking, so the
  // child doesn't inherit a state in which another thread held a lock.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Standard output goes to the death test's captured standard error; the line is gathered,
  // not yet written, when the program ends the ordinary way.
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        initLogger(LogLevel::Info);
        Logger(QStringLiteral("Init")).info(QStringLiteral("the last words"));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "\\[Init\\] the last words");
}

// pass() returns how many lines were held back since the last one let through, or nothing if this
// one is held back too.
TEST(LogThrottleTest, LetsOneLineThroughPerIntervalAndCountsTheRest) {
  qint64 now = 0;
  // The clock is a lambda reading now by reference, so setting now moves the time without any
  // waiting.
  LogThrottle throttle(1000, [&now] { return now; });
  struct Step {
    qint64 at;
    std::optional<qint64> passed;  // held back since the last line, or nothing when held back
  };
  // The lines at 1 and 999 are held back, so 1000, a full interval after 0, passes with 2. The one
  // at 1500 is held back and reported at 5000, which leaves 0 for 9000.
  const std::array steps{Step{0, 0},    Step{1, std::nullopt},    Step{999, std::nullopt},
                         Step{1000, 2}, Step{1500, std::nullopt}, Step{5000, 1},
                         Step{9000, 0}};
  for (const Step& step : steps) {
    now = step.at;
    EXPECT_EQ(throttle.pass(), step.passed) << step.at;
  }
}

}  // namespace
}  // namespace bryndle
