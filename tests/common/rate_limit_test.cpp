#include "common/util/rate_limit.h"

#include <gtest/gtest.h>

namespace bryndle {
namespace {

int passing(RateLimit& limit, int tries) {
  int passed = 0;
  for (int i = 0; i < tries; ++i) passed += limit.take() ? 1 : 0;
  return passed;
}

// A burst passes whole, then the rate: what is refused stays refused, and a quiet time refills
// no more than the burst.
TEST(RateLimitTest, LetsTheBurstThroughThenTheRate) {
  qint64 now = 1'000;
  RateLimit limit(100, 50, [&now] { return now; });
  EXPECT_EQ(passing(limit, 1'000), 50);
  EXPECT_EQ(passing(limit, 1'000), 0);
  now += 100;  // a tenth of a second: ten more
  EXPECT_EQ(passing(limit, 1'000), 10);
  now += 5;  // half a token, twice
  EXPECT_EQ(passing(limit, 10), 0);
  now += 5;
  EXPECT_EQ(passing(limit, 10), 1);
  now += 60'000;  // a minute of quiet refills the burst only
  EXPECT_EQ(passing(limit, 1'000), 50);
  now -= 10;  // a clock that goes back gives nothing
  EXPECT_EQ(passing(limit, 10), 0);
}

}  // namespace
}  // namespace bryndle
