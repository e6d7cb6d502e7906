/*
 * Checks a single-listener stream fed by a controller, read through callbacks or by awaiting one
 * item at a time, and a broadcast stream with several listeners. The controller's events are
 * buffered and delivered from the event loop, so the tests pump events until a flag or a value
 * shows up. The broadcast stream differs: it keeps nothing for later and reaches its listeners
 * within add().
 */
#include "core/stream.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "support/event_loop.h"

namespace bryndle {
namespace {

TEST(Stream, BuffersUntilTheFirstListener) {
  StreamController<int> controller;
  controller.add(1);
  controller.add(2);
  controller.addError(QStringLiteral("boom"));
  controller.close();
  controller.add(3);  // after close: dropped

  std::vector<int> data;
  QStringList errors;
  bool done = false;
  controller.stream().listen([&](const int& v) { data.push_back(v); },
                             [&](const StreamError& e) { errors << e.message(); },
                             [&] { done = true; });
  EXPECT_TRUE(data.empty()) << "delivery happens from the event loop";
  ASSERT_TRUE(test::processEventsUntil([&] { return done; }));
  EXPECT_EQ(data, (std::vector<int>{1, 2}));
  EXPECT_EQ(errors, QStringList{QStringLiteral("boom")});
}

TEST(Stream, RefusesASecondListener) {
  StreamController<int> controller;
  auto stream = controller.stream();
  // The returned subscription is dropped at once, yet the stream still counts as taken.
  stream.listen([](const int&) {});
  EXPECT_THROW(stream.listen([](const int&) {}), std::logic_error);
}

TEST(Stream, CancelledListenerGetsNothingMore) {
  StreamController<int> controller;
  std::vector<int> data;
  auto subscription = controller.stream().listen([&](const int& v) { data.push_back(v); });
  controller.add(1);
  // The first value has to arrive before the cancel, so that the check at the end shows delivery
  // stopping and not merely failing to start.
  ASSERT_TRUE(test::processEventsUntil([&] { return !data.empty(); }));
  subscription.cancel();
  controller.add(2);
  test::drainEvents();
  EXPECT_EQ(data, (std::vector<int>{1}));
}

// Reads until next() gives an empty optional, the normal end, or throws a StreamError. Both paths
// set ended, so a test waits on that flag and tells them apart by the error text. The stream is
// taken by value to live in the coroutine's frame; the pointers must outlive the task.
QCoro::Task<void> readAll(Stream<int> stream, std::vector<int>* out, QString* error, bool* ended) {
  try {
    while (auto item = co_await stream.next()) out->push_back(*item);
  } catch (const StreamError& e) {
    *error = e.message();
  }
  *ended = true;
}

TEST(Stream, PullReaderSeesDataThenTheEnd) {
  StreamController<int> controller;
  std::vector<int> data;
  QString error;
  bool ended = false;
  controller.add(1);
  auto task = readAll(controller.stream(), &data, &error, &ended);
  // The first value was buffered before the reader began; this one and the close come after it has
  // started.
  controller.add(2);
  controller.close();
  ASSERT_TRUE(test::processEventsUntil([&] { return ended; }));
  EXPECT_EQ(data, (std::vector<int>{1, 2}));
  EXPECT_TRUE(error.isEmpty());
}

TEST(Stream, PullReaderGetsTheError) {
  StreamController<int> controller;
  std::vector<int> data;
  QString error;
  bool ended = false;
  auto task = readAll(controller.stream(), &data, &error, &ended);
  controller.addError(QStringLiteral("failed"));
  ASSERT_TRUE(test::processEventsUntil([&] { return ended; }));
  EXPECT_EQ(error, QStringLiteral("failed"));
}

TEST(Stream, AReaderThatCancelsEndsItsReadAndTellsTheProducerOnce) {
  // Pull and push readers alike; the producer's later events go nowhere.
  for (const bool pull : {true, false}) {
    SCOPED_TRACE(pull ? "pull" : "push");
    StreamController<int> controller;
    int told = 0;
    // Counts the notices to the producer, so a second cancel that repeated the notice would show
    // up as 2.
    controller.onCancel([&told] { ++told; });
    Stream<int> stream = controller.stream();
    std::vector<int> data;
    QString error;
    bool ended = false;
    // Task and subscription are declared outside the branches so that whichever is used lives
    // until the checks at the end of the pass.
    std::optional<QCoro::Task<void>> task;
    Subscription subscription;
    if (pull) {
      task.emplace(readAll(stream, &data, &error, &ended));
    } else {
      subscription = stream.listen([&data](const int& v) { data.push_back(v); });
    }
    controller.add(1);
    ASSERT_TRUE(test::processEventsUntil([&] { return data.size() == 1; }));
    if (pull) {
      stream.cancel();
      stream.cancel();
    } else {
      subscription.cancel();
      subscription.cancel();
    }
    controller.add(2);
    controller.close();
    test::drainEvents();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(data, (std::vector<int>{1}));
    EXPECT_EQ(ended, pull);  // the waiting pull read ended instead of waiting for ever
  }
}

TEST(Stream, CancellingAfterTheEndTellsNobody) {
  StreamController<int> controller;
  int told = 0;
  controller.onCancel([&told] { ++told; });
  std::vector<int> data;
  QString error;
  bool ended = false;
  Stream<int> stream = controller.stream();
  auto task = readAll(stream, &data, &error, &ended);
  controller.close();
  ASSERT_TRUE(test::processEventsUntil([&] { return ended; }));
  // The reader has already seen the end, so this cancel has nothing left to stop and told stays 0.
  stream.cancel();
  EXPECT_EQ(told, 0);
}

TEST(Stream, EventsReachTheListenerAfterBothEndsAreDropped) {
  // These outlive the inner block because the callbacks write to them after controller and stream
  // have gone out of scope.
  std::vector<int> data;
  bool done = false;
  {
    StreamController<int> controller;
    controller.stream().listen([&](const int& v) { data.push_back(v); }, {}, [&] { done = true; });
    controller.add(1);
    controller.close();
  }
  ASSERT_TRUE(test::processEventsUntil([&] { return done; }));
  EXPECT_EQ(data, (std::vector<int>{1}));
}

TEST(BroadcastStream, ReachesEveryCurrentListenerOnly) {
  BroadcastStream<int> stream;
  std::vector<int> a, b;
  stream.add(0);  // nobody listens yet: lost
  auto first = stream.listen([&](const int& v) { a.push_back(v); });
  auto second = stream.listen([&](const int& v) { b.push_back(v); });
  stream.add(1);
  second.cancel();
  stream.add(2);
  // No events are pumped before this check. The second listener was cancelled between 1 and 2, so
  // it has just the 1.
  EXPECT_EQ(a, (std::vector<int>{1, 2}));
  EXPECT_EQ(b, (std::vector<int>{1}));
}

}  // namespace
}  // namespace bryndle
