#include "common/util/remaining_time.h"

#include <gtest/gtest.h>

#include <array>

#include "common/util/string_ip_ext.h"

namespace bryndle {
namespace {

TEST(RemainingTimeTest, MinutesAreNotCarriedIntoHoursAndSecondsHaveTwoDigits) {
  struct Case {
    std::int64_t speed;
    std::int64_t remaining;
    const char* text;
  };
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

TEST(VisualIdTest, IsThePartAfterTheLastDot) {
  EXPECT_EQ(visualId(QStringLiteral("192.168.1.42")), QStringLiteral("42"));
  EXPECT_EQ(visualId(QStringLiteral("10.0.0.7")), QStringLiteral("7"));
  EXPECT_EQ(visualId(QStringLiteral("localhost")), QStringLiteral("localhost"));
}

}  // namespace
}  // namespace bryndle
