/*
 * Drives an IsolateController from the test's thread against five real worker threads that run
 * fake handlers. startState() is the state the workers begin with; the discovery handlers post it
 * back as a Device, so a test can read what a worker currently sees. The fixture's helpers
 * dispatch an action and run the event loop until the answer has arrived. Workers exist only after
 * the set-up, and an action sent before it fails with an IsolateError. Two tests at the end need
 * no worker: one builds the initial state from settings, one turns a state into text.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QThread>

#include <map>
#include <memory>

#include "common/isolate/isolate_error.h"
#include "common/isolate/isolate_task_stream.h"
#include "core/answer_channel.h"
#include "core/record_text.h"
#include "isolate_test_support.h"
#include "provider/isolate/initial_sync_state.h"
#include "provider/isolate/isolate_controller.h"

namespace bryndle {
namespace {

using test::awaitTask;
using test::awaitVoidTask;
using test::collect;
using test::processEventsUntil;

// The values are recognisable ones that later tests expect literally, such as port 53317 from the
// upload workers. networkBlacklist and download keep their defaults, which the text test at the
// end shows as null and false.
SyncState startState() {
  SyncState state;
  state.securityContext = {QStringLiteral("PRIVATE-KEY-PEM"), QStringLiteral("PUBLIC-KEY-PEM"),
                           QStringLiteral("CERT-PEM"), QStringLiteral("ABCDEF")};
  state.deviceInfo = {DeviceType::desktop, QStringLiteral("Linux")};
  state.alias = QStringLiteral("Start Alias");
  state.port = 53317;
  state.protocol = ProtocolType::https;
  state.multicastGroup = QStringLiteral("224.0.0.167");
  state.discoveryTimeout = 500;
  state.serverRunning = true;
  return state;
}

// What a worker sees of its mirrored state, as a device it can post back.
Device seenBy(const IsolateContainer& container) {
  const SyncState& state = container.syncState();
  Device device;
  device.alias = state.alias;
  device.port = state.port;
  // The three publish calls meet in one Device: alias and port come from the server state, the
  // fingerprint from the security context and the model from the device info.
  device.fingerprint = state.securityContext.certificateHash;
  device.deviceModel = state.deviceInfo.deviceModel;
  return device;
}

// Worker-local bookkeeping of the fake upload handler.
struct UploadBook {
  explicit UploadBook(IsolateContainer&) {}
  bool resolverReceived = false;
  // Held uploads by task id. An entry exists from the start of the wait until the upload has been
  // cancelled.
  std::map<std::int64_t, AnswerChannel<bool>> running;
};

// Handlers that answer from the worker's mirrored state; uploads to "hold" wait for a cancel.
IsolateHandlers probeHandlers() {
  IsolateHandlers handlers;
  handlers.httpScanDiscovery = [](IsolateContainer& container, HttpScanDiscoveryMessage task,
                                  SendPort<HttpScanDiscoveryResult> send) -> QCoro::Task<void> {
    send.send(HttpScanDiscoveryResult::item(task.taskId, seenBy(container)));
    send.send(HttpScanDiscoveryResult::end(task.taskId));
    co_return;
  };
  handlers.httpTargetDiscovery = [](IsolateContainer& container, HttpTargetDiscoveryMessage task,
                                    SendPort<HttpTargetDiscoveryResult> send) -> QCoro::Task<void> {
    // The address selects the outcome: .99 posts an error result, .98 throws inside the handler,
    // and other addresses answer with the device.
    if (task.data.ip == QLatin1String("10.0.0.99")) {
      send.send(IsolateTaskErrorResult{task.taskId, QStringLiteral("Connection refused")});
    } else if (task.data.ip == QLatin1String("10.0.0.98")) {
      throw IsolateError(QStringLiteral("probe crashed"));
    } else {
      send.send(IsolateTaskSuccessResult<Device>{task.taskId, seenBy(container)});
    }
    co_return;
  };
  handlers.multicastDiscovery = [](IsolateContainer& container, MulticastDiscoveryMessage task,
                                   SendPort<MulticastDiscoveryResult> send) -> QCoro::Task<void> {
    Device device = seenBy(container);
    // A multicast result carries no task id, so version is borrowed to tell which of the two
    // messages the worker handled.
    device.version = std::holds_alternative<MulticastAnnouncementTask>(task)
                         ? QStringLiteral("announce")
                         : QStringLiteral("restart");
    send.send(device);
    co_return;
  };
  handlers.httpUpload = [](IsolateContainer& container, HttpUploadMessage task,
                           SendPort<HttpUploadResult> send) -> QCoro::Task<void> {
    auto& book = container.get<UploadBook>();
    if (std::holds_alternative<HttpUploadSetContentStreamResolverTask>(task.data)) {
      EXPECT_EQ(task.taskId, kContentStreamResolverTaskId);
      book.resolverReceived = true;
    } else if (const auto* cancel = std::get_if<HttpUploadCancelTask>(&task.data)) {
      // find() instead of operator[], which would add an entry for an upload that is unknown or
      // has ended; such a cancel is ignored.
      if (auto found = book.running.find(cancel->taskId); found != book.running.end()) {
        found->second.resolve(true);
      }
    } else {
      const auto& upload = std::get<HttpUploadTask>(task.data);
      if (upload.path == QStringLiteral("hold")) {
        // operator[] creates the entry that a cancel looks for. The copy in the coroutine shares
        // its answer with that entry, so resolving the one in the map wakes the wait here, and
        // other tasks of this worker can run in the meantime.
        auto channel = book.running[task.taskId];
        co_await channel.wait();
        // Erased only after the wait, since the cancel needs to find the entry until then.
        container.get<UploadBook>().running.erase(task.taskId);
        send.send(HttpUploadResult::failure(task.taskId, QStringLiteral("Upload cancelled")));
        co_return;
      }
      send.send(HttpUploadResult::item(task.taskId, book.resolverReceived ? 0.5 : -1.0));
      // The port passes as a progress value, so an upload shows which state its worker holds:
      // {0.5, 53317} with the resolver and the start state, and -1.0 in front if the resolver had
      // not come.
      send.send(HttpUploadResult::item(task.taskId, container.syncState().port));
      send.send(HttpUploadResult::end(task.taskId));
    }
  };
  return handlers;
}

// The path decides how the fake handler behaves: the default finishes at once, "hold" waits for a
// cancel.
IsolateHttpUploadAction uploadTo(int isolateIndex, QString path = QStringLiteral("/tmp/a.txt")) {
  IsolateHttpUploadAction action;
  action.isolateIndex = isolateIndex;
  action.token = QStringLiteral("token");
  action.fileId = QStringLiteral("file");
  action.path = std::move(path);
  action.mime = QStringLiteral("text/plain");
  action.size = 3;
  return action;
}

// Each helper blocks its test by running the event loop, because the workers' answers are
// delivered to this thread through it. Set-up is left to the tests, so that some can act before or
// during it.
class IsolateControllerTest : public ::testing::Test {
 protected:
  void setUpWorkers() { awaitVoidTask(controller_.setUpIsolates({}, probeHandlers())); }

  Device target(QString ip) {
    return awaitTask(
        controller_.dispatch(IsolateTargetHttpDiscoveryAction{std::move(ip), 53317, true}));
  }

  Device scanOnce() {
    auto found = collect(controller_.dispatch(
        IsolateInterfaceHttpDiscoveryAction{QStringLiteral("192.168.1.2"), 53317, true}));
    EXPECT_TRUE(processEventsUntil([&] { return found->done; }));
    EXPECT_EQ(found->items.size(), 1);
    // value(0) gives a default Device if nothing was found, so the failed expectation above is
    // reported without an access out of range.
    return found->items.value(0);
  }

  Device announce() {
    std::optional<Device> heard;
    // Listening starts before the dispatch, or a quick answer could be missed. Needs
    // setUpWorkers() first, as multicastDiscovery is unset until then.
    auto subscription = controller_.state().multicastDiscovery->results.listen(
        [&](const Device& device) { heard = device; });
    controller_.dispatch(IsolateSendMulticastAnnouncementAction{});
    EXPECT_TRUE(processEventsUntil([&] { return heard.has_value(); }));
    // The listener refers to the local `heard`, so it must be gone before the function returns.
    subscription.cancel();
    return heard.value_or(Device{});
  }

  QList<double> uploadOnce(int isolateIndex) {
    auto result = controller_.dispatch(uploadTo(isolateIndex));
    auto progress = collect(result.progress);
    EXPECT_TRUE(processEventsUntil([&] { return progress->done; }));
    return progress->items;
  }

  IsolateController controller_{startState()};
};

TEST_F(IsolateControllerTest, SetUpStartsFiveWorkersOnThreadsOfTheirOwn) {
  EXPECT_EQ(controller_.state().uploadIsolateCount(), 0);
  setUpWorkers();
  const ParentIsolateState& state = controller_.state();
  ASSERT_TRUE(state.httpScanDiscovery && state.httpTargetDiscovery && state.multicastDiscovery);
  ASSERT_EQ(state.uploadIsolateCount(), 2);
  QSet<QThread*> threads{
      state.httpScanDiscovery->isolate->thread(), state.httpTargetDiscovery->isolate->thread(),
      state.multicastDiscovery->isolate->thread(), state.httpUpload[0].isolate->thread(),
      state.httpUpload[1].isolate->thread()};
  // The set drops duplicates: five entries mean that no two workers share a thread.
  EXPECT_EQ(threads.size(), 5);
  EXPECT_FALSE(threads.contains(QThread::currentThread()));
  for (QThread* thread : threads) EXPECT_TRUE(thread->isRunning());
  EXPECT_EQ(state.httpScanDiscovery->isolate->name(), QStringLiteral("HttpScanDiscoveryIsolate"));
  EXPECT_EQ(state.httpUpload[1].isolate->name(), QStringLiteral("HttpUploadIsolate"));
}

TEST_F(IsolateControllerTest, ActionsWithoutTheirWorkerFailAndSendNothing) {
  // try and catch instead of EXPECT_THROW because the message, which names the worker kind, is
  // checked too; ADD_FAILURE reports the case that nothing is thrown.
  try {
    controller_.dispatch(IsolateInterfaceHttpDiscoveryAction{QStringLiteral("10.0.0.2"), 1, false});
    ADD_FAILURE() << "scan without a worker";
  } catch (const IsolateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("httpScanDiscovery is not initialized"));
  }
  try {
    controller_.dispatch(IsolateSendMulticastRestartListenerAction{});
    ADD_FAILURE() << "multicast without a worker";
  } catch (const IsolateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("multicastDiscovery is not initialized"));
  }
  try {
    target(QStringLiteral("10.0.0.2"));
    ADD_FAILURE() << "target without a worker";
  } catch (const IsolateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("httpTargetDiscovery is not initialized"));
  }
  EXPECT_THROW(controller_.dispatch(uploadTo(0)), IsolateError);
}

TEST_F(IsolateControllerTest, PublishedStateReachesTheDiscoveryWorkersButNotTheUploadWorkers) {
  setUpWorkers();
  controller_.publishServerState(QStringLiteral("New Alias"), 6000, ProtocolType::http, true, true);
  controller_.publishDeviceInfo({DeviceType::server, QStringLiteral("Rack")});
  controller_.publishSecurityContext(
      {QStringLiteral("k2"), QStringLiteral("p2"), QStringLiteral("c2"), QStringLiteral("FEDCBA")});
  EXPECT_EQ(controller_.state().syncState.alias, QStringLiteral("New Alias"));
  EXPECT_EQ(controller_.state().syncState.protocol, ProtocolType::http);
  EXPECT_TRUE(controller_.state().syncState.download);

  // Tasks posted after a publish see it: messages from one sender arrive in order.
  for (const Device& seen : {scanOnce(), target(QStringLiteral("10.0.0.5")), announce()}) {
    EXPECT_EQ(seen.alias, QStringLiteral("New Alias"));
    EXPECT_EQ(seen.port, 6000);
    EXPECT_EQ(seen.fingerprint, QStringLiteral("FEDCBA"));
    EXPECT_EQ(seen.deviceModel, QStringLiteral("Rack"));
  }
  // The upload workers keep the state they started with, and both got the resolver.
  EXPECT_EQ(uploadOnce(0), (QList<double>{0.5, 53317}));
  // Asked separately, since each upload worker has its own book: -1.0 here would mean that only
  // the first got the resolver. A port of 6000 would mean that the publish had reached an upload
  // worker.
  EXPECT_EQ(uploadOnce(1), (QList<double>{0.5, 53317}));
}

TEST_F(IsolateControllerTest, StatePublishedWhileTheWorkersStartStillReachesThem) {
  // The task is kept and awaited only after the publish, so the publish falls into the set-up. The
  // workers have to end up with "Meanwhile" and not with the "Start Alias" the controller was
  // created with.
  auto setUp = controller_.setUpIsolates({}, probeHandlers());
  controller_.publishServerState(QStringLiteral("Meanwhile"), 6001, ProtocolType::https, true,
                                 false);
  awaitVoidTask(std::move(setUp));
  EXPECT_EQ(scanOnce().alias, QStringLiteral("Meanwhile"));
  EXPECT_EQ(announce().port, 6001);
}

TEST_F(IsolateControllerTest, SettingsPublishOnlyWhenAMirroredValueChanges) {
  setUpWorkers();
  int replacements = 0;
  QObject context;
  // Called for each replacement of the controller's state, so the count shows whether a publish
  // was held back as unchanged.
  controller_.watch(&context, [&](const ParentIsolateState&) { ++replacements; });
  const SyncState start = controller_.state().syncState;

  // The values already published, e.g. after only the alias changed in the settings.
  controller_.publishSettings(start.networkWhitelist, start.networkBlacklist, start.multicastGroup,
                              start.discoveryTimeout);
  controller_.publishServerState(start.alias, start.port, start.protocol, start.serverRunning,
                                 start.download);
  EXPECT_EQ(replacements, 0);

  // Three values change in one call, yet the state is replaced once.
  controller_.publishSettings(QStringList{QStringLiteral("eth*")}, std::nullopt,
                              QStringLiteral("224.0.0.170"), 800);
  EXPECT_EQ(replacements, 1);
  const SyncState& published = controller_.state().syncState;
  EXPECT_EQ(published.networkWhitelist, QStringList{QStringLiteral("eth*")});
  EXPECT_EQ(published.multicastGroup, QStringLiteral("224.0.0.170"));
  EXPECT_EQ(published.discoveryTimeout, 800);
  EXPECT_EQ(published.alias, start.alias);

  // An empty list is not the same as no list.
  controller_.publishSettings(QStringList{QStringLiteral("eth*")}, QStringList{},
                              QStringLiteral("224.0.0.170"), 800);
  EXPECT_EQ(replacements, 2);
  // The optional has to hold an empty list; an unset one would compare unequal.
  EXPECT_EQ(controller_.state().syncState.networkBlacklist, QStringList{});
}

TEST_F(IsolateControllerTest, ServerStateHookTakesTheRunningServerOrElseTheSettings) {
  ServerState running;
  running.alias = QStringLiteral("Server Alias");
  running.port = 7000;
  running.https = false;
  // With a running server the settings arguments are passed over: 7000 wins over 8000, and https =
  // false gives http although the setting says true.
  controller_.publishServerState(running, QStringLiteral("Settings Alias"), 8000, true);
  SyncState published = controller_.state().syncState;
  EXPECT_EQ(published.alias, QStringLiteral("Server Alias"));
  EXPECT_EQ(published.port, 7000);
  EXPECT_EQ(published.protocol, ProtocolType::http);
  EXPECT_TRUE(published.serverRunning);
  EXPECT_FALSE(published.download);

  running.webSendState = WebSendState{};
  controller_.publishServerState(running, QStringLiteral("Settings Alias"), 8000, true);
  EXPECT_TRUE(controller_.state().syncState.download);

  // Without a server the settings fill alias, port and protocol, and both flags fall back to
  // false, even download, which the call before had set.
  controller_.publishServerState(std::nullopt, QStringLiteral("Settings Alias"), 8000, true);
  published = controller_.state().syncState;
  EXPECT_EQ(published.alias, QStringLiteral("Settings Alias"));
  EXPECT_EQ(published.port, 8000);
  EXPECT_EQ(published.protocol, ProtocolType::https);
  EXPECT_FALSE(published.serverRunning);
  EXPECT_FALSE(published.download);
}

TEST_F(IsolateControllerTest, TargetDiscoveryAnswersTheDeviceOrTheWorkersError) {
  setUpWorkers();
  EXPECT_EQ(target(QStringLiteral("10.0.0.5")).alias, QStringLiteral("Start Alias"));
  try {
    // The handler posts this error as a result, while the next address makes it throw; both reach
    // the caller as an IsolateError with the text kept.
    target(QStringLiteral("10.0.0.99"));
    ADD_FAILURE() << "expected the worker's error";
  } catch (const IsolateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Connection refused"));
  }
  // A handler that throws still answers, instead of leaving the caller waiting.
  try {
    target(QStringLiteral("10.0.0.98"));
    ADD_FAILURE() << "expected the handler's failure";
  } catch (const IsolateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("probe crashed"));
  }
}

TEST_F(IsolateControllerTest, UploadIndexMustNameOneOfTheTwoWorkers) {
  setUpWorkers();
  // Valid are 0 and 1; the values lie just below, just above and further out. The fake handler
  // ignores a cancel for an unknown task, so the exception can come only from the index.
  for (int index : {-1, 2, 3}) {
    EXPECT_THROW(controller_.dispatch(uploadTo(index)), IsolateError) << index;
    EXPECT_THROW(controller_.dispatch(IsolateHttpUploadCancelAction{index, 0}), IsolateError);
  }
}

TEST_F(IsolateControllerTest, CancelReachesARunningUploadOnItsWorker) {
  setUpWorkers();
  auto held = controller_.dispatch(uploadTo(1, QStringLiteral("hold")));
  auto heldProgress = collect(held.progress);
  // Another upload on the same worker runs alongside the held one.
  auto other = controller_.dispatch(uploadTo(1));
  auto otherProgress = collect(other.progress);
  // Messages to one worker arrive in order, so once the second upload is done the held one has
  // been registered and the cancel will find it.
  ASSERT_TRUE(processEventsUntil([&] { return otherProgress->done; }));
  EXPECT_TRUE(otherProgress->errors.isEmpty());
  EXPECT_FALSE(heldProgress->done);

  controller_.dispatch(IsolateHttpUploadCancelAction{1, held.taskId});
  ASSERT_TRUE(processEventsUntil([&] { return heldProgress->done; }));
  EXPECT_EQ(heldProgress->errors, QStringList{QStringLiteral("Upload cancelled")});
}

TEST_F(IsolateControllerTest, TaskIdsAreUniqueAcrossWorkersAndCancelsDrawTheirOwn) {
  setUpWorkers();
  const auto first = controller_.dispatch(uploadTo(0)).taskId;
  // A cancel names its upload inside the task and has an id of its own as a message, so it must
  // not reuse `first`.
  controller_.dispatch(IsolateHttpUploadCancelAction{0, first});
  auto scan = collect(controller_.dispatch(
      IsolateInterfaceHttpDiscoveryAction{QStringLiteral("192.168.1.2"), 53317, true}));
  const auto second = controller_.dispatch(uploadTo(1)).taskId;
  // upload, cancel, scan, upload: four draws of the one counter.
  EXPECT_EQ(second, first + 3);
  ASSERT_TRUE(processEventsUntil([&] { return scan->done; }));
}

TEST_F(IsolateControllerTest, DisposeStopsEveryWorkerAndEndsRunningTasks) {
  setUpWorkers();
  auto held = controller_.dispatch(uploadTo(0, QStringLiteral("hold")));
  auto progress = collect(held.progress);
  test::drainEvents();

  EXPECT_TRUE(awaitTask(controller_.dispatchAsync(IsolateDisposeAction{})));
  const ParentIsolateState& state = controller_.state();
  ASSERT_EQ(state.uploadIsolateCount(), 2) << "the connectors stay";
  EXPECT_FALSE(state.httpScanDiscovery->isolate->isRunning());
  EXPECT_FALSE(state.httpTargetDiscovery->isolate->isRunning());
  EXPECT_FALSE(state.multicastDiscovery->isolate->isRunning());
  for (const auto& upload : state.httpUpload) EXPECT_FALSE(upload.isolate->isRunning());

  ASSERT_TRUE(processEventsUntil([&] { return progress->done; }));
  // The stream stopped without an end or a failure from the handler, which the listening side
  // reports as an error.
  EXPECT_EQ(progress->errors, QStringList{unexpectedEndOfStreamText()});
  // A one-shot task sent to a stopped worker fails instead of waiting for ever.
  EXPECT_THROW(target(QStringLiteral("10.0.0.5")), IsolateError);
}

TEST_F(IsolateControllerTest, WorkersWithoutAHandlerFailTheirTasks) {
  // Set-up succeeds with empty handlers; the missing one is noticed when a task arrives, and the
  // answer names the worker.
  awaitVoidTask(controller_.setUpIsolates({}, IsolateHandlers{}));
  auto progress = collect(controller_.dispatch(uploadTo(0)).progress);
  ASSERT_TRUE(processEventsUntil([&] { return progress->done; }));
  EXPECT_EQ(progress->errors,
            QStringList{QStringLiteral("HttpUploadIsolate has no handler for its tasks")});
}

TEST(InitialSyncState, TakesTheSettingsAndCountsTheServerAsRunningBeforeItStarts) {
  SettingsState settings;
  settings.alias = QStringLiteral("Desk");
  settings.port = 47300;
  settings.https = false;
  settings.networkBlacklist = std::vector<QString>{QStringLiteral("docker*")};
  settings.multicastGroup = QStringLiteral("224.0.0.200");
  settings.discoveryTimeout = 900;
  const StoredSecurityContext identity{QStringLiteral("k"), QStringLiteral("p"),
                                       QStringLiteral("c"), QStringLiteral("HASH")};
  // The settings are converted on the way: https = false becomes the http protocol, the vector of
  // patterns a QStringList, and an unset whitelist stays unset instead of becoming an empty list.
  const SyncState state =
      initialSyncState(settings, identity, {DeviceType::headless, std::nullopt});
  EXPECT_EQ(state.alias, QStringLiteral("Desk"));
  EXPECT_EQ(state.port, 47300);
  EXPECT_EQ(state.protocol, ProtocolType::http);
  EXPECT_EQ(state.networkWhitelist, std::nullopt);
  EXPECT_EQ(state.networkBlacklist, QStringList{QStringLiteral("docker*")});
  EXPECT_EQ(state.multicastGroup, QStringLiteral("224.0.0.200"));
  EXPECT_EQ(state.discoveryTimeout, 900);
  EXPECT_EQ(state.securityContext, identity);
  EXPECT_EQ(state.deviceInfo.deviceType, DeviceType::headless);
  EXPECT_TRUE(state.serverRunning);
  EXPECT_FALSE(state.download);
  EXPECT_EQ(state.httpClientFactory, &CustomHttpClientImpl::create);
}

// Set lists print in parentheses and unset ones as null, while the security context is reduced to
// a fixed placeholder.
TEST(SyncStateText, ShowsEverythingButTheSecrets) {
  SyncState state = startState();
  state.networkWhitelist = QStringList{QStringLiteral("eth0"), QStringLiteral("wlan*")};
  EXPECT_EQ(toText(state),
            QStringLiteral("SyncState(securityContext: <SecurityContext>, deviceInfo: "
                           "DeviceInfoResult(deviceType: DeviceType.desktop, deviceModel: Linux), "
                           "alias: Start Alias, port: 53317, networkWhitelist: (eth0, wlan*), "
                           "networkBlacklist: null, protocol: ProtocolType.https, multicastGroup: "
                           "224.0.0.167, discoveryTimeout: 500, serverRunning: true, download: "
                           "false)"));
  EXPECT_FALSE(toText(state).contains(QStringLiteral("PRIVATE-KEY-PEM")));
}

}  // namespace
}  // namespace bryndle
