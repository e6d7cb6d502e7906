/*
 * Checks the in-memory log lists and the lines they print. addLog() does two things, a print
 * through the logger and an append to the service's state; a sink that collects text shows the
 * first, state() the second. Sink and level are global to the logger, so the fixture sets both
 * before each test and takes the sink away after it.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>

#include "common/util/logger.h"
#include "core/record_text.h"
#include "model/log_entry.h"
#include "provider/logs/discovery_logger.h"
#include "provider/logs/http_logs_service.h"

namespace bryndle {
namespace {

// File-wide because the sink is a plain function with no object to write to.
QStringList gPrinted;
void capture(const QString& text) { gPrinted << text; }

class LogListServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gPrinted.clear();
    initLogger(LogLevel::Info);
    setLogSink(&capture);
  }
  void TearDown() override { setLogSink(nullptr); }
};

TEST_F(LogListServiceTest, AddLogPrintsOnItsLoggerAndAppendsATimedEntry) {
  HttpLogsService http;
  DiscoveryLogger discovery;
  QSignalSpy changed(&http, &ServiceBase::changed);
  const QDateTime before = QDateTime::currentDateTime();
  http.addLog(QStringLiteral("GET https://10.0.0.2:47258/api/skiffra/v2/info"));
  discovery.addLog(QStringLiteral("[DISCOVER/TCP] Phone (10.0.0.2)"));
  const QDateTime after = QDateTime::currentDateTime();

  ASSERT_EQ(gPrinted.size(), 2);
  // Only the end is compared, since the line starts with a time that differs on each run.
  EXPECT_TRUE(gPrinted[0].endsWith(
      QStringLiteral("   [INFO] [HTTP] GET https://10.0.0.2:47258/api/skiffra/v2/info")));
  EXPECT_TRUE(gPrinted[1].endsWith(
      QStringLiteral("   [INFO] [Discovery] [DISCOVER/TCP] Phone (10.0.0.2)")));
  // The spy watches the HTTP service alone; the discovery entry must not show up here.
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(http.state().size(), 1u);
  EXPECT_EQ(http.state()[0].log, QStringLiteral("GET https://10.0.0.2:47258/api/skiffra/v2/info"));
  // The entry takes its own time inside addLog(), so it can only be bounded by the times before
  // and after.
  EXPECT_GE(http.state()[0].timestamp, before);
  EXPECT_LE(http.state()[0].timestamp, after);
  ASSERT_EQ(discovery.state().size(), 1u);
}

TEST_F(LogListServiceTest, KeepsTheLatestTwoHundredEntriesInOrder) {
  setLogSink([](const QString&) {});
  HttpLogsService http;
  // Of the entries 0 to 249 the first fifty fall out, so the list runs from 50 to 249, and the
  // loop below finds no gap in it.
  for (int i = 0; i < 250; ++i) http.addLog(QString::number(i));
  const auto& entries = http.state();
  ASSERT_EQ(entries.size(), LogListService::kMaxEntries);
  EXPECT_EQ(entries.front().log, QStringLiteral("50"));
  EXPECT_EQ(entries.back().log, QStringLiteral("249"));
  for (std::size_t i = 1; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].log.toInt(), entries[i - 1].log.toInt() + 1);
  }
}

TEST_F(LogListServiceTest, LinesBelowTheLevelStillReachTheList) {
  // The in-memory list does not depend on what standard output shows.
  initLogger(LogLevel::Warning);
  DiscoveryLogger discovery;
  discovery.addLog(QStringLiteral("found"));
  EXPECT_TRUE(gPrinted.isEmpty());
  EXPECT_EQ(discovery.state().size(), 1u);
  initLogger(LogLevel::Info);
}

TEST(LogEntryTest, ComparesByValueAndPrintsItsFields) {
  // Twelve milliseconds must print as ".012", padded to three digits.
  const QDateTime time(QDate(2024, 3, 5), QTime(7, 8, 9, 12), Qt::UTC);
  const LogEntry entry{time, QStringLiteral("hello")};
  EXPECT_EQ(entry, (LogEntry{time, QStringLiteral("hello")}));
  EXPECT_NE(entry, (LogEntry{time, QStringLiteral("other")}));
  EXPECT_NE(entry, (LogEntry{time.addMSecs(1), QStringLiteral("hello")}));
  EXPECT_EQ(toText(entry),
            QStringLiteral("LogEntry(timestamp: 2024-03-05T07:08:09.012Z, log: hello)"));
}

}  // namespace
}  // namespace bryndle
