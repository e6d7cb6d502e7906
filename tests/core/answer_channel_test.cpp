/*
 * Checks that a channel settles once, by a value or by closing, and that each waiting coroutine
 * then learns the outcome. The helpers start a coroutine that runs up to its wait, and the test
 * settles the channel and pumps the event loop until the results are in. Plain resolve() defers
 * waiters to the event loop, whereas resolveFromEventLoop() resumes them before it returns.
 */
#include "core/answer_channel.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "support/event_loop.h"

namespace bryndle {
namespace {

// The channel is passed by value, yet the copy shares its state with the caller's channel. In the
// result, an empty outer optional means still waiting, and an empty inner one means closed without
// an answer.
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
  // Closing settles the channel as finally as a value does, so a late answer is refused.
  EXPECT_FALSE(channel.resolve(1));
  ASSERT_TRUE(test::processEventsUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::nullopt);
}

TEST(AnswerChannel, WaitingAfterTheAnswerReturnsAtOnce) {
  AnswerChannel<int> channel;
  channel.resolve(3);
  std::optional<std::optional<int>> answer;
  auto task = waitInto(channel, &answer);
  // No events are processed here: a wait on a settled channel must complete without suspending.
  EXPECT_EQ(answer, std::optional<std::optional<int>>(3));
}

QCoro::Task<void> waitAndRecord(AnswerChannel<int> channel, int name, std::vector<int>* order) {
  co_await channel.wait();
  order->push_back(name);
}

TEST(AnswerChannel, ManyWaitersResumeInTheOrderTheyCame) {
  AnswerChannel<int> channel;
  std::vector<int> order;
  std::vector<QCoro::Task<void>> tasks;
  for (int name = 1; name <= 5; ++name) tasks.push_back(waitAndRecord(channel, name, &order));
  channel.resolve(5);
  // Nobody has resumed yet, so the order seen later comes from the event loop.
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(test::processEventsUntil([&] { return order.size() == 5; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(AnswerChannel, ResolvingFromTheEventLoopResumesEveryWaiterAtOnceInOrder) {
  AnswerChannel<int> channel;
  std::vector<int> order;
  std::vector<QCoro::Task<void>> tasks;
  for (int name = 1; name <= 3; ++name) tasks.push_back(waitAndRecord(channel, name, &order));
  EXPECT_TRUE(channel.resolveFromEventLoop(4));
  // Checked without pumping events, which proves that the waiters ran inside the call.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(channel.resolve(5));
  EXPECT_FALSE(channel.resolveFromEventLoop(6));
  EXPECT_EQ(channel.value(), std::optional<int>(4));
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
