#include "core/stream.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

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
  stream.listen([](const int&) {});
  EXPECT_THROW(stream.listen([](const int&) {}), std::logic_error);
}

TEST(Stream, CancelledListenerGetsNothingMore) {
  StreamController<int> controller;
  std::vector<int> data;
  auto subscription = controller.stream().listen([&](const int& v) { data.push_back(v); });
  controller.add(1);
  ASSERT_TRUE(test::processEventsUntil([&] { return !data.empty(); }));
  subscription.cancel();
  controller.add(2);
  test::drainEvents();
  EXPECT_EQ(data, (std::vector<int>{1}));
}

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

TEST(Stream, EventsReachTheListenerAfterBothEndsAreDropped) {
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
  EXPECT_EQ(a, (std::vector<int>{1, 2}));
  EXPECT_EQ(b, (std::vector<int>{1}));
}

}  // namespace
}  // namespace bryndle
