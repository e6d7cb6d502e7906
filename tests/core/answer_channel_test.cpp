#include "core/answer_channel.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "support/event_loop.h"

namespace bryndle {
namespace {

QCoro::Task<void> waitInto(AnswerChannel<int> channel, std::optional<std::optional<int>>* out) {
  *out = co_await channel.wait();
}

TEST(AnswerChannel, ResolvesOnceForEveryWaiter) {
  AnswerChannel<int> channel;
  std::optional<std::optional<int>> first, second;
  auto a = waitInto(channel, &first);
  auto b = waitInto(channel, &second);

  EXPECT_TRUE(channel.resolve(7));
  EXPECT_FALSE(channel.resolve(8));
  channel.close();  // no effect once resolved
  EXPECT_FALSE(first.has_value()) << "waiters resume from the event loop, not inside resolve";

  ASSERT_TRUE(test::processEventsUntil([&] { return first && second; }));
  EXPECT_EQ(*first, std::optional<int>(7));
  EXPECT_EQ(*second, std::optional<int>(7));
}

TEST(AnswerChannel, ClosedWithoutAValue) {
  AnswerChannel<int> channel;
  std::optional<std::optional<int>> answer;
  auto task = waitInto(channel, &answer);
  channel.close();
  EXPECT_FALSE(channel.resolve(1));
  ASSERT_TRUE(test::processEventsUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::nullopt);
}

TEST(AnswerChannel, WaitingAfterTheAnswerReturnsAtOnce) {
  AnswerChannel<int> channel;
  channel.resolve(3);
  std::optional<std::optional<int>> answer;
  auto task = waitInto(channel, &answer);
  EXPECT_EQ(answer, std::optional<std::optional<int>>(3));
}

// Handlers start coroutines and drop their tasks; the coroutine must still get its answer.
TEST(AnswerChannel, WaiterWhoseTaskWasDroppedStillGetsTheAnswer) {
  AnswerChannel<int> channel;
  std::optional<std::optional<int>> answer;
  { auto task = waitInto(channel, &answer); }
  channel.resolve(1);
  ASSERT_TRUE(test::processEventsUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::optional<int>(1));
}

}  // namespace
}  // namespace bryndle
