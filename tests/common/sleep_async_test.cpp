/*
 * Checks that sleepAsync suspends only the awaiting coroutine: the caller goes on, and the event
 * loop later resumes the coroutine to set a shared flag.
 */
#include "common/util/sleep_async.h"

#include <gtest/gtest.h>

#include "support/event_loop.h"

namespace bryndle {
namespace {

QCoro::Task<> sleepThenMark(std::int64_t milliseconds, std::shared_ptr<bool> done) {
  co_await sleepAsync(milliseconds);
  *done = true;
}

TEST(SleepAsyncTest, CompletesOnTheEventLoopWithoutBlockingTheCaller) {
  auto done = std::make_shared<bool>(false);
  auto task = sleepThenMark(20, done);
  EXPECT_FALSE(*done);  // the caller goes on at once
  ASSERT_TRUE(test::processEventsUntil([&] { return *done; }));
}

TEST(SleepAsyncTest, ShorterSleepsEndFirst) {
  auto longDone = std::make_shared<bool>(false);
  auto shortDone = std::make_shared<bool>(false);
  // The longer sleep starts first, so finishing in start order would fail the test.
  auto longTask = sleepThenMark(2000, longDone);
  auto shortTask = sleepThenMark(1, shortDone);
  // Either flag ends the wait, so a wrong order shows up at once.
  ASSERT_TRUE(test::processEventsUntil([&] { return *shortDone || *longDone; }));
  EXPECT_TRUE(*shortDone);
  EXPECT_FALSE(*longDone);
}

}  // namespace
}  // namespace bryndle
