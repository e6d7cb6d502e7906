/*
 * Checks the figures shown during a transfer: its speed, the time left as minutes and seconds, and
 * how often that text may change. Expected values come from whole-number arithmetic, with rows at
 * the edges where no estimate exists. The last test covers the short id taken from an address.
 */
#include "common/util/remaining_time.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "common/util/string_ip_ext.h"

namespace bryndle {
namespace {

TEST(RemainingTimeTest, MinutesAreNotCarriedIntoHoursAndSecondsHaveTwoDigits) {
  struct Case {
    std::int64_t speed;
    std::int64_t remaining;
    const char* text;
  };
  // For example, 125000 bytes at 1000 per second are 125 seconds, shown as 2:05. Fractions are
  // dropped, so 10 / 3 gives 0:03, and a negative remainder counts as zero.
  const std::array cases{
      Case{1000, 125000, "2:05"}, Case{1, 59, "0:59"}, Case{1, 3600, "60:00"},
      Case{1000, 999, "0:00"},    Case{3, 10, "0:03"}, Case{1, 0, "0:00"},
      Case{1, -5, "0:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getRemainingTime(c.speed, c.remaining), QString::fromLatin1(c.text))
        << c.speed << " " << c.remaining;
  }
}

TEST(RemainingTimeTest, NoSpeedGivesNoEstimateInsteadOfDividingByZero) {
  EXPECT_EQ(getRemainingTime(0, 1000), QStringLiteral("-:--"));
  EXPECT_EQ(getRemainingTime(-1, 1000), QStringLiteral("-:--"));
}

TEST(TransferArithmeticTest, SpeedNeedsHalfAMegabyteAndElapsedTime) {
  struct Case {
    std::int64_t current;
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> end;
    std::int64_t now;
    std::optional<std::int64_t> speed;
  };
  // Times are in milliseconds and speeds in bytes per second: 1000000 bytes in 3000 ms give
  // 1000000 * 1000 / 3000 = 333333.
  const std::vector<Case> cases{
      {400000, 0, std::nullopt, 1000, std::nullopt},  // never a speed below 512000 bytes
      {512000, 0, std::nullopt, 1000, 512000},
      {1000000, std::nullopt, std::nullopt, 1000, std::nullopt},  // not started
      {1000000, 5000, std::nullopt, 5000, std::nullopt},          // no time has passed
      {1000000, 0, 2000, 9000, 500000},                           // the end time, not now
      {1000000, 0, std::nullopt, 3000, 333333},                   // whole numbers
  };
  for (const Case& c : cases)
    EXPECT_EQ(transferSpeed(c.current, c.start, c.end, c.now), c.speed) << c.current;
}

TEST(TransferArithmeticTest, TheRemainingTimeChangesAtMostOncePerSecond) {
  RemainingTime remaining;
  remaining.update(std::nullopt, 1000, 10);
  EXPECT_FALSE(remaining.text());
  remaining.update(1000, 125000, 5000);  // the first time at once
  EXPECT_EQ(remaining.text(), getRemainingTime(1000, 125000));
  remaining.update(1000, 1000, 5999);  // less than a second later: kept
  EXPECT_EQ(remaining.text(), QStringLiteral("2:05"));
  remaining.update(0, 1000, 7000);  // no speed: kept
  EXPECT_EQ(remaining.text(), QStringLiteral("2:05"));
  // Passes at the same instant as the call without a speed, 2000 ms after the last change.
  remaining.update(1000, 1000, 7000);
  EXPECT_EQ(remaining.text(), QStringLiteral("0:01"));
}

TEST(VisualIdTest, IsThePartAfterTheLastDot) {
  EXPECT_EQ(visualId(QStringLiteral("192.168.1.42")), QStringLiteral("42"));
  EXPECT_EQ(visualId(QStringLiteral("10.0.0.7")), QStringLiteral("7"));
  // Without a dot the whole text is returned.
  EXPECT_EQ(visualId(QStringLiteral("localhost")), QStringLiteral("localhost"));
}

}  // namespace
}  // namespace bryndle
