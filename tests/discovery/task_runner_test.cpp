/*
 * Runs a TaskRunner on small coroutine tasks and checks how many run together, which items reach
 * its stream and when that stream closes. The gated tests build their tasks, start collecting,
 * then resolve gates by hand and turn the event loop until the collected result has the expected
 * shape. The counters sit behind shared pointers because the tasks and the test both use them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/task/http_scan_task_runner.h"
#include "core/answer_channel.h"
#include "discovery_test_support.h"

namespace bryndle {
namespace {

using test::collectStream;
using test::processEventsUntil;

// Tasks that wait for their own gate, so that a test decides when each one finishes.
struct GatedTasks {
  // gates[i] belongs to the task that yields i. The task awaits its own copy, so the tests rely on
  // copies of a channel sharing one answer.
  std::vector<AnswerChannel<bool>> gates;
  std::shared_ptr<int> inFlight = std::make_shared<int>(0);
  std::shared_ptr<int> maxInFlight = std::make_shared<int>(0);

  std::vector<TaskRunner<int>::Task> make(int count) {
    std::vector<TaskRunner<int>::Task> tasks;
    for (int i = 0; i < count; ++i) {
      gates.emplace_back();
      tasks.emplace_back([gate = gates.back(), i, inFlight = inFlight,
                          maxInFlight = maxInFlight]() -> QCoro::Task<std::optional<int>> {
        *maxInFlight = std::max(*maxInFlight, ++*inFlight);
        const auto open = co_await gate.wait();
        --*inFlight;
        if (!open || !*open) co_return std::nullopt;
        co_return i;
      });
    }
    return tasks;
  }
  void finishAll() {
    for (auto& gate : gates) gate.resolve(true);
  }
};

TEST(TaskRunnerTest, RunsAtMostFiftyTasksAtOnceAndEndsWhenAllAreDone) {
  GatedTasks gated;
  TaskRunner<int> runner(gated.make(120));
  auto collected = collectStream(runner.stream());
  test::drainEvents();
  // No gate is open yet, so no task can have finished and made room: the count shows exactly how
  // many were let in.
  EXPECT_EQ(*gated.inFlight, TaskRunner<int>::kConcurrency);
  gated.finishAll();
  ASSERT_TRUE(processEventsUntil([&] { return collected->done; }));
  EXPECT_EQ(collected->items.size(), 120u);
  EXPECT_EQ(*gated.maxInFlight, TaskRunner<int>::kConcurrency);
}

TEST(TaskRunnerTest, HandsItemsOutInTheOrderTasksFinishAndSkipsEmptyOnes) {
  GatedTasks gated;
  TaskRunner<int> runner(gated.make(3));
  auto collected = collectStream(runner.stream());
  gated.gates[2].resolve(true);
  // Waiting for item 2 before opening the other gates fixes the order; task 1 then yields nothing,
  // which leaves 2, 0.
  ASSERT_TRUE(processEventsUntil([&] { return collected->items.size() == 1; }));
  gated.gates[1].resolve(false);  // yields nothing
  gated.gates[0].resolve(true);
  ASSERT_TRUE(processEventsUntil([&] { return collected->done; }));
  EXPECT_EQ(collected->items, (std::vector<int>{2, 0}));
}

TEST(TaskRunnerTest, RunnerWithoutTasksNeverCloses) {
  TaskRunner<int> runner({});
  auto collected = collectStream(runner.stream());
  test::drainEvents();
  EXPECT_FALSE(collected->done);
  EXPECT_EQ(runner.runningLoops(), 0);
}

TEST(TaskRunnerTest, StoppedRunnerClosesWhenTheNextLoopEndsAndDropsLaterItems) {
  GatedTasks gated;
  TaskRunner<int> runner(gated.make(3));
  auto collected = collectStream(runner.stream());
  runner.stop();
  // Three tasks are waiting when the runner stops. The item of task 0 still arrives and the stream
  // closes; tasks 1 and 2 finish afterwards and must add nothing.
  gated.gates[0].resolve(true);
  ASSERT_TRUE(processEventsUntil([&] { return collected->done; }));
  gated.finishAll();
  test::drainEvents();
  EXPECT_EQ(collected->items, std::vector<int>{0});
  EXPECT_EQ(runner.runningLoops(), 0);
}

TEST(TaskRunnerTest, FailingTaskCountsAsNoItemAndTheOutputStillCloses) {
  std::vector<TaskRunner<int>::Task> tasks;
  tasks.emplace_back([]() -> QCoro::Task<std::optional<int>> {
    throw std::runtime_error("probe broke");
    // The co_return makes this lambda a coroutine, so the exception is stored in its task instead
    // of leaving the call itself.
    co_return std::nullopt;
  });
  tasks.emplace_back([]() -> QCoro::Task<std::optional<int>> { co_return 7; });
  TaskRunner<int> runner(std::move(tasks));
  auto collected = collectStream(runner.stream());
  ASSERT_TRUE(processEventsUntil([&] { return collected->done; }));
  EXPECT_EQ(collected->items, std::vector<int>{7});
}

}  // namespace
}  // namespace bryndle
