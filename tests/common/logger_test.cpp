#include "common/util/logger.h"
#include "common/util/log_throttle.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <array>

namespace bryndle {
namespace {

QStringList gPrinted;
void capture(const QString& text) { gPrinted << text; }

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
  ASSERT_EQ(gPrinted.size(), 1);
  const QStringList lines = gPrinted.front().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[WARNING] [Server] failed")));
  EXPECT_EQ(lines[1], QStringLiteral("the error"));
  EXPECT_EQ(lines[2], QStringLiteral("#0 frame"));
}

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
  EXPECT_LT(gPrinted.front().size(), 3 * kLongestLogText);
}

TEST(LogThrottleTest, LetsOneLineThroughPerIntervalAndCountsTheRest) {
  qint64 now = 0;
  LogThrottle throttle(1000, [&now] { return now; });
  struct Step {
    qint64 at;
    std::optional<qint64> passed;  // held back since the last line, or nothing when held back
  };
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
