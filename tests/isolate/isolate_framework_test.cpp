/*
 * Starts an echo worker on a thread of its own for each test and checks what comes back across the
 * thread boundary. Tasks, state changes and stray values go in through the connector's send side;
 * answers return as results posted to the test's thread, where they move only while its event loop
 * runs. That is why the tests alternate between sending, spinning the loop until a condition
 * holds, and comparing what was collected. Log lines and standard output serve as evidence for
 * what the worker did when no result shows it.
 */
#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <optional>

#include "common/isolate/isolate_handle.h"
#include "common/isolate/isolate_task_stream.h"
#include "common/isolate/start_isolate.h"
#include "echo_isolate.h"
#include "isolate_test_support.h"

namespace bryndle {
namespace {

using test::awaitTask;
using test::collect;
using test::EchoMessage;
using test::EchoPayload;
using test::EchoResult;
using test::processEventsUntil;
using EchoConnector = IsolateConnector<EchoResult, EchoMessage>;

// Tests tell two states apart by the alias alone; the port is the same in each.
SyncState stateWithAlias(const QString& alias) {
  SyncState state;
  state.alias = alias;
  state.port = 53317;
  return state;
}

// Each test gets a fresh fixture, so neither workers nor task ids carry over from one test to the
// next.
class IsolateFrameworkTest : public ::testing::Test {
 protected:
  // Spins the event loop until the connector is there, but does not wait for the worker to be
  // ready: tasks sent straight afterwards may queue behind its initialisation. A test that needs
  // another init callback changes a copy of the echo setup and passes it in.
  EchoConnector start(IsolateSetup<EchoResult, EchoMessage> setup = test::echoSetup()) {
    return awaitTask(startIsolate(
        InitialData{stateWithAlias(QStringLiteral("first")), LogLevel::Info}, std::move(setup)));
  }

  // Subscribes to the results as well as posting the task, so it counts as a listener on
  // connector.results until the task's stream ends.
  Stream<QString> send(const EchoConnector& connector, EchoPayload payload) {
    return sendTaskAndListenStream(connector, std::move(payload), std::nullopt, ids_);
  }

  // Shared by each send() of a test, so that tasks running side by side draw their ids from one
  // source.
  IdProvider ids_;
};

TEST_F(IsolateFrameworkTest, WorkerRunsOnItsOwnThreadAndAnswersATask) {
  // Declared before the connector for two reasons: the worker logs while starting, and locals are
  // destroyed in reverse order, so the capture is still in place while the worker shuts down.
  test::ThreadLogCapture log;
  auto connector = start();
  ASSERT_TRUE(connector.isolate->isRunning());
  EXPECT_NE(connector.isolate->thread(), QThread::currentThread());

  auto echoed = collect(send(connector, test::EchoTask{QStringLiteral("hi"), 2, 0}));
  ASSERT_TRUE(processEventsUntil([&] { return echoed->done; }));
  EXPECT_EQ(echoed->items, (QStringList{QStringLiteral("hi#0"), QStringLiteral("hi#1")}));
  EXPECT_TRUE(echoed->errors.isEmpty());
  // Needs no wait of its own: tasks are taken up only after the ready line is logged, so the
  // finished echo proves that the line is already there.
  EXPECT_TRUE(log.contains(
      QStringLiteral("[ChildIsolateMain] Child isolate is ready: EchoIsolate (logLevel: INFO)")));
}

TEST_F(IsolateFrameworkTest, InterleavedTasksSeeOnlyTheirOwnResults) {
  auto connector = start();
  auto first = collect(send(connector, test::EchoTask{QStringLiteral("a"), 5, 3}));
  // Sent while the first task is still under way. Both streams draw on the same results, so a
  // missing filter by task id would show up as more than 5 items or a wrong first letter.
  auto second = collect(send(connector, test::EchoTask{QStringLiteral("b"), 5, 2}));
  ASSERT_TRUE(processEventsUntil([&] { return first->done && second->done; }));
  EXPECT_EQ(first->items.size(), 5);
  EXPECT_EQ(second->items.size(), 5);
  for (const auto& item : first->items)
    EXPECT_TRUE(item.startsWith(QLatin1Char('a'))) << item.toStdString();
  for (const auto& item : second->items)
    EXPECT_TRUE(item.startsWith(QLatin1Char('b'))) << item.toStdString();
  // Both subscriptions to the worker's results ended with their tasks.
  EXPECT_EQ(connector.results.listenerCount(), 0u);
}

TEST_F(IsolateFrameworkTest, NewStateIsAppliedBeforeTheNextTaskButNotInsideARunningOne) {
  auto connector = start();
  // The task reads the alias twice, with the 30 in between. The new state is posted right behind
  // it and has to land inside that gap: first read "first", second read "second".
  auto running = collect(send(connector, test::ReadAliasTask{30}));
  connector.sendToIsolate(
      SendToIsolateData<EchoMessage>::withState(stateWithAlias(QStringLiteral("second"))));
  // Posted behind the state, so both of its reads must already give "second".
  auto later = collect(send(connector, test::ReadAliasTask{0}));
  ASSERT_TRUE(processEventsUntil([&] { return running->done && later->done; }));
  // The running task keeps what it read; it sees the new state only when it reads again.
  EXPECT_EQ(running->items, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
  EXPECT_EQ(later->items, (QStringList{QStringLiteral("second"), QStringLiteral("second")}));
}

TEST_F(IsolateFrameworkTest, ATaskArrivingLaterRunsWhileAnEarlierOneWaits) {
  auto connector = start();
  // The held task ends only once the release task has run. A worker that finished one task before
  // starting the next would never reach the release, and the wait below would time out.
  auto held = collect(send(connector, test::HoldTask{}));
  auto release = collect(send(connector, test::ReleaseTask{}));
  ASSERT_TRUE(processEventsUntil([&] { return held->done; }));
  EXPECT_EQ(held->items, QStringList{QStringLiteral("released")});
  EXPECT_TRUE(held->errors.isEmpty());
}

TEST_F(IsolateFrameworkTest, FailingTaskEndsItsStreamWithTheErrorAndTheWorkerGoesOn) {
  test::ThreadLogCapture log;
  auto connector = start();
  auto failed = collect(send(connector, test::FailTask{QStringLiteral("disk on fire")}));
  ASSERT_TRUE(processEventsUntil([&] { return failed->done; }));
  EXPECT_TRUE(failed->items.isEmpty());
  EXPECT_EQ(failed->errors, QStringList{QStringLiteral("disk on fire")});
  EXPECT_TRUE(
      log.contains(QStringLiteral("[ChildIsolateMain] Error in EchoIsolate: disk on fire")));

  // A second task on the same connector shows that the exception ended one stream and not the
  // worker's message loop.
  auto after = collect(send(connector, test::EchoTask{QStringLiteral("still"), 1, 0}));
  ASSERT_TRUE(processEventsUntil([&] { return after->done; }));
  EXPECT_EQ(after->items, QStringList{QStringLiteral("still#0")});
}

TEST_F(IsolateFrameworkTest, ResultsPostedBeforeAnyListenerReachTheFirstOne) {
  test::ThreadLogCapture log;
  auto setup = test::echoSetup();
  // Like the multicast worker, this one posts on its own before anybody asked.
  setup.init = [](IsolateContainer&, SendPort<EchoResult> send) -> QCoro::Task<void> {
    send.send(EchoResult::item(100, QStringLiteral("early-1")));
    send.send(EchoResult::item(100, QStringLiteral("early-2")));
    co_return;
  };
  auto connector = start(setup);
  // The worker logs that it is ready after posting: by then both results wait on this thread.
  ASSERT_TRUE(processEventsUntil([&] { return log.contains(QStringLiteral("is ready")); }));
  // Moves the two posted results from this thread's event queue into the result channel, where
  // they wait for a first listener.
  test::drainEvents();

  QStringList first;
  // Has to come before send(), which subscribes too: the first subscriber triggers the hand-out of
  // the early results. This listener sits on the unfiltered results, so it sees id 100 and the
  // probe's id alike. Results without data carry no item and are skipped.
  auto subscription = connector.results.listen([&](const EchoResult& result) {
    if (result.data) first << *result.data;
  });
  EXPECT_TRUE(first.isEmpty()) << "handed out from the event loop, not inside listen()";
  auto probe = collect(send(connector, test::EchoTask{QStringLiteral("probe"), 1, 0}));
  ASSERT_TRUE(processEventsUntil([&] { return probe->done; }));
  // The early results keep their order and come ahead of the later probe: early-1, early-2,
  // probe#0.
  EXPECT_EQ(first, (QStringList{QStringLiteral("early-1"), QStringLiteral("early-2"),
                                QStringLiteral("probe#0")}));
  subscription.cancel();
}

TEST_F(IsolateFrameworkTest, ResultsArrivingWhileNobodyListensAreLost) {
  test::ThreadLogCapture log;
  auto connector = start();
  // Uses up the hand-out to the first listener. Without this task the channel would still be
  // holding results back, and "lost" would reach the listener added below.
  auto first = collect(send(connector, test::EchoTask{QStringLiteral("x"), 1, 0}));
  ASSERT_TRUE(processEventsUntil([&] { return first->done; }));
  ASSERT_EQ(connector.results.listenerCount(), 0u);

  // Posted directly with a handwritten id instead of through send(), because send() would add a
  // listener.
  connector.sendToIsolate(SendToIsolateData<EchoMessage>::withTask(
      EchoMessage{900, test::EchoTask{QStringLiteral("lost"), 1, 0}}));
  // Logged after posting: once seen, the results are queued here and handled by the drain.
  ASSERT_TRUE(processEventsUntil([&] { return log.contains(QStringLiteral("Echoed lost")); }));
  test::drainEvents();

  QStringList seen;
  auto subscription = connector.results.listen([&](const EchoResult& result) {
    if (result.data) seen << *result.data;
  });
  auto last = collect(send(connector, test::EchoTask{QStringLiteral("y"), 1, 0}));
  ASSERT_TRUE(processEventsUntil([&] { return last->done; }));
  // Had the channel kept the earlier result, "lost#0" would stand before "y#0".
  EXPECT_EQ(seen, QStringList{QStringLiteral("y#0")});
  subscription.cancel();
}

TEST_F(IsolateFrameworkTest, EnvelopesPostedBeforeTheWorkerIsReadyWaitForIt) {
  test::ThreadLogCapture log;
  SyncState state = stateWithAlias(QStringLiteral("first"));
  state.init = std::make_shared<const IsolateInitCallback>([]() -> QCoro::Task<void> {
    // The pause keeps the worker initialising while the task below is posted, so the test
    // exercises the waiting and not a worker that is already ready.
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    Logger(QStringLiteral("Test")).info(QStringLiteral("state init ran"));
  });
  auto setup = test::echoSetup();
  setup.init = [](IsolateContainer&, SendPort<EchoResult>) -> QCoro::Task<void> {
    Logger(QStringLiteral("Test")).info(QStringLiteral("worker init ran"));
    co_return;
  };
  auto connector = awaitTask(startIsolate(InitialData{state, LogLevel::Info}, setup));
  auto early = collect(send(connector, test::EchoTask{QStringLiteral("early"), 1, 0}));
  // The worker logs "Echoed" after it has sent the end of the stream, so wait for both.
  ASSERT_TRUE(processEventsUntil(
      [&] { return early->done && log.contains(QStringLiteral("Echoed early")); }));
  EXPECT_EQ(early->items, QStringList{QStringLiteral("early#0")});

  // One snapshot for all four searches, so that the positions can be compared with each other.
  const QStringList lines = log.lines();
  auto indexOf = [&](const QString& text) {
    for (int i = 0; i < lines.size(); ++i) {
      if (lines[i].contains(text)) return i;
    }
    // An absent line gives -1. As the first position is checked to be at least 0 and each later
    // one must be greater, a missing line fails the comparison: with no ready line, workerInit <
    // -1 is false.
    return -1;
  };
  const int stateInit = indexOf(QStringLiteral("state init ran"));
  const int workerInit = indexOf(QStringLiteral("worker init ran"));
  const int ready = indexOf(QStringLiteral("Child isolate is ready"));
  const int handled = indexOf(QStringLiteral("Echoed early"));
  ASSERT_GE(stateInit, 0);
  EXPECT_LT(stateInit, workerInit);
  EXPECT_LT(workerInit, ready);
  EXPECT_LT(ready, handled);
}

TEST_F(IsolateFrameworkTest, KillingAWorkerWithRunningTasksEndsTheirStreams) {
  auto connector = start();
  auto held = collect(send(connector, test::HoldTask{}));
  // With 60000 as its last value this task is still unfinished when the worker is stopped, so its
  // stream can end in time only through the kill.
  auto slow = collect(send(connector, test::EchoTask{QStringLiteral("slow"), 1, 60000}));
  test::drainEvents();
  const bool stopped = awaitTask(killIsolates({connector.isolate}, std::chrono::seconds(5)));
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(connector.isolate->isRunning());
  // The ends of the streams arrive through this thread's event loop, so they may come after
  // killIsolates has answered.
  ASSERT_TRUE(processEventsUntil([&] { return held->done && slow->done; }));
  EXPECT_EQ(held->errors, QStringList{unexpectedEndOfStreamText()});
  EXPECT_EQ(slow->errors, QStringList{unexpectedEndOfStreamText()});
  // Posting to a worker that has ended is harmless and lost.
  connector.sendToIsolate(SendToIsolateData<EchoMessage>::withTask(
      EchoMessage{1, test::EchoTask{QStringLiteral("late"), 1, 0}}));
  // Listening after the end still gives an answer: the stream closes with the same error instead
  // of staying open.
  auto late = collect(convertResponseToStream(connector, 1));
  ASSERT_TRUE(processEventsUntil([&] { return late->done; }));
  EXPECT_EQ(late->errors, QStringList{unexpectedEndOfStreamText()});
}

TEST_F(IsolateFrameworkTest, DroppingTheLastConnectorStopsTheWorker) {
  // QPointer turns null when the thread object is destroyed, so the check after the scope never
  // touches a dangling pointer.
  QPointer<QThread> thread;
  {
    auto connector = start();
    thread = connector.isolate->thread();
    ASSERT_TRUE(thread->isRunning());
    // Leaves a task waiting inside the worker, so the shutdown is tested with work unfinished.
    auto held = collect(send(connector, test::HoldTask{}));
    test::drainEvents();
  }
  // The handle joined the thread before destroying it.
  test::drainEvents();
  EXPECT_TRUE(thread.isNull());
}

TEST_F(IsolateFrameworkTest, AMessageOfTheWrongTypeIsReportedOnStandardOutputAndDropped) {
  auto connector = start();
  testing::internal::CaptureStdout();
  // raw() takes any std::any, which gets round the typed port and lets an int reach the worker.
  connector.sendPort.raw().send(std::any(42));
  // Handled in order: once this answer is back, the wrong message has been seen.
  auto after = collect(send(connector, test::EchoTask{QStringLiteral("ok"), 1, 0}));
  // The outcome is kept and asserted only after the capture has been closed: a failing ASSERT
  // returns at once and would leave standard output redirected for the following tests.
  const bool answered = processEventsUntil([&] { return after->done; });
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(answered);
  EXPECT_NE(printed.find("Unexpected type when receiving message from main isolate: \"42\" that "
                         "has type <int> but only <bryndle::SendToIsolateData<"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("> is expected."), std::string::npos) << printed;
  EXPECT_EQ(after->items, QStringList{QStringLiteral("ok#0")});
}

TEST_F(IsolateFrameworkTest, AResultOfTheWrongTypeIsReportedOnStandardOutputAndDropped) {
  auto connector = start();
  QStringList seen;
  // Listens to all results unfiltered, so a stray value that slipped through under any task id
  // would be noticed.
  auto subscription = connector.results.listen([&](const EchoResult& result) {
    if (result.data) seen << *result.data;
  });
  testing::internal::CaptureStdout();
  auto stray = collect(send(connector, test::StrayTask{}));
  const bool ended = processEventsUntil([&] { return stray->done; });
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ended);
  EXPECT_NE(printed.find("Unexpected type when receiving message from isolate: \"stray\" that has "
                         "type <QString> but only <bryndle::IsolateTaskStreamResult<QString>> is "
                         "expected."),
            std::string::npos)
      << printed;
  EXPECT_TRUE(seen.isEmpty());
  subscription.cancel();
}

TEST_F(IsolateFrameworkTest, AFailedInitialisationIsLoggedAndTasksStillGetAnAnswer) {
  test::ThreadLogCapture log;
  auto setup = test::echoSetup();
  setup.init = [](IsolateContainer&, SendPort<EchoResult>) -> QCoro::Task<void> {
    throw IsolateError(QStringLiteral("no sockets"));
    // Never reached, but it makes the lambda a coroutine. The exception is therefore stored in the
    // task and surfaces when that is awaited, not at the call.
    co_return;
  };
  auto connector = start(setup);
  auto answered = collect(send(connector, test::EchoTask{QStringLiteral("x"), 1, 0}));
  // Checks only that the stream ends, whether with items or with an error.
  ASSERT_TRUE(processEventsUntil([&] { return answered->done; }));
  EXPECT_TRUE(log.contains(QStringLiteral("[ChildIsolateMain] Error in EchoIsolate: no sockets")));
  EXPECT_FALSE(log.contains(QStringLiteral("Child isolate is ready")));
}

}  // namespace
}  // namespace bryndle
