/*
 * Pins down how a Service holds a state, replaces it through actions and tells its watchers. Plain
 * actions compute the next state in reduce, one of them with an answer beside it. The delayed
 * action gets a ServiceRef, suspends on a timer and has to look at the service afresh when it
 * resumes.
 */
#include "core/service.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>
#include <QTimer>

#include <memory>
#include <vector>

#include "support/event_loop.h"

namespace bryndle {
namespace {

struct Counter {
  int value = 0;
  bool operator==(const Counter&) const = default;
};

struct Increment {
  int by;
  Counter reduce(const Counter& state) const { return {state.value + by}; }
};

struct IncrementAndAnswer {
  int by;
  Reduced<Counter, int> reduce(const Counter& state) const {
    // The new state comes first, then the answer, which is the value before the increment: from 2
    // with by = 3 the state becomes 5 and the caller gets 2.
    return {{state.value + by}, state.value};
  }
};

// Waits, then adds to whatever the state is by then.
struct DelayedIncrement {
  int by;
  QCoro::Task<int> reduce(ServiceRef<Counter> service) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5);
    co_await timer;
    // The service may be destroyed during the wait, so this check has to come before the state is
    // touched.
    if (!service.alive()) co_return -1;
    service.setState({service.state().value + by});
    co_return service.state().value;
  }
};

TEST(Service, TellsWatchersOfEveryReplacement) {
  Service<Counter> service(Counter{});
  QObject context;
  std::vector<int> seen;
  service.watch(&context, [&](const Counter& state) { seen.push_back(state.value); });

  service.dispatch(Increment{2});
  service.setState(Counter{2});  // same value: still a replacement
  const int before = service.dispatch(IncrementAndAnswer{3});

  EXPECT_EQ(before, 2);
  EXPECT_EQ(service.state().value, 5);
  EXPECT_EQ(seen, (std::vector<int>{2, 2, 5}));
}

TEST(Service, WatcherStopsWithItsContext) {
  Service<Counter> service(Counter{});
  int calls = 0;
  {
    QObject context;
    service.watch(&context, [&](const Counter&) { ++calls; });
    service.dispatch(Increment{1});
  }
  service.dispatch(Increment{1});
  EXPECT_EQ(calls, 1);
}

TEST(Service, AsyncActionsComputeFromTheCurrentState) {
  Service<Counter> service(Counter{});
  std::optional<int> first;
  std::optional<int> second;
  // The lambda needs a name: its coroutine reaches the captures through the closure, which must
  // outlive the suspension.
  auto run = [&]() -> QCoro::Task<void> {
    first = co_await service.dispatchAsync(DelayedIncrement{10});
  };
  auto runSecond = [&]() -> QCoro::Task<void> {
    second = co_await service.dispatchAsync(DelayedIncrement{1});
  };
  auto a = run();
  auto b = runSecond();
  service.dispatch(Increment{100});  // lands while both are suspended
  ASSERT_TRUE(test::processEventsUntil([&] { return first && second; }));
  // 0 + 100 + 10 + 1. An action that had kept the state from before its wait would lose the 100.
  EXPECT_EQ(service.state().value, 111);
}

TEST(Service, AsyncActionNoticesItsServiceIsGone) {
  auto service = std::make_unique<Service<Counter>>(Counter{});
  std::optional<int> answer;
  auto run = [&]() -> QCoro::Task<void> {
    answer = co_await service->dispatchAsync(DelayedIncrement{1});
  };
  auto task = run();
  service.reset();
  ASSERT_TRUE(test::processEventsUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, -1);
}

}  // namespace
}  // namespace bryndle
