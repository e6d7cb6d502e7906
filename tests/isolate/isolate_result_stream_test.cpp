/*
 * Drives a result channel directly, without a worker, to pin down when values are kept, delivered
 * or lost. Values added before the first listener wait and are handed out from the event loop;
 * after that hand-out, add() calls the listeners directly, and values without a listener are gone.
 */
#include "common/isolate/isolate_result_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/event_loop.h"

namespace bryndle {
namespace {

TEST(IsolateResultStream, FirstListenerGetsWhatCameBeforeItThenEveryoneGetsWhatFollows) {
  IsolateResultChannel<int> channel;
  channel.add(1);
  channel.add(2);
  std::vector<int> first, second;
  auto a = channel.stream().listen([&](const int& v) { first.push_back(v); });
  // Joins before the hand-out has run, so it receives 1 and 2 as well.
  auto b = channel.stream().listen([&](const int& v) { second.push_back(v); });
  channel.add(3);  // arrives while the early ones still wait: queued behind them
  EXPECT_TRUE(first.empty()) << "handed out from the event loop";
  test::drainEvents();
  // No drain follows: with nothing waiting any more, add() delivers before it returns.
  channel.add(4);
  EXPECT_EQ(first, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(second, (std::vector<int>{1, 2, 3, 4}));
}

TEST(IsolateResultStream, ResultsWhileNobodyListensAreLostOnceSomebodyHasListened) {
  IsolateResultChannel<int> channel;
  std::vector<int> seen;
  // Listening once is enough to end the keeping of early values, even if the listener is cancelled
  // at once.
  channel.stream().listen([](const int&) {}).cancel();
  channel.add(1);
  auto subscription = channel.stream().listen([&](const int& v) { seen.push_back(v); });
  channel.add(2);
  test::drainEvents();
  EXPECT_EQ(seen, (std::vector<int>{2}));
}

TEST(IsolateResultStream, EndReachesCurrentAndLaterListenersAfterTheWaitingResults) {
  IsolateResultChannel<int> channel;
  channel.add(7);
  channel.close();
  channel.add(8);  // after the end: dropped
  std::vector<int> seen;
  int ends = 0;
  // The returned subscription is dropped and the listener is still called, so discarding it does
  // not cancel.
  channel.stream().listen([&](const int& v) { seen.push_back(v); }, [&] { ++ends; });
  ASSERT_TRUE(test::processEventsUntil([&] { return ends == 1; }));
  EXPECT_EQ(seen, (std::vector<int>{7}));
  channel.stream().listen([](const int&) {}, [&] { ++ends; });
  ASSERT_TRUE(test::processEventsUntil([&] { return ends == 2; }));
}

TEST(IsolateResultStream, AListenerMayCancelItselfWhileItRuns) {
  IsolateResultChannel<int> channel;
  channel.stream().listen([](const int&) {}).cancel();  // past the first-listener hand-out
  std::vector<int> seen;
  // Declared ahead of the listener so that the lambda can refer to it; it is assigned before the
  // first add() calls the lambda.
  Subscription self;
  self = channel.stream().listen([&](const int& v) {
    seen.push_back(v);
    self.cancel();
  });
  // Delivers 1 directly, and the listener cancels itself during that call. The next add() finds
  // nobody, so 2 is not recorded.
  channel.add(1);
  channel.add(2);
  EXPECT_EQ(seen, (std::vector<int>{1}));
  EXPECT_EQ(channel.stream().listenerCount(), 0u);
}

}  // namespace
}  // namespace bryndle
