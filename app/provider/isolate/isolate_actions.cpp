/*
 * Starts, feeds and stops the background workers through actions on a ParentIsolateState. Setup
 * starts three discovery workers and two upload workers and stores their connectors; before that,
 * publishing just records the sync state, and tasks fail with an IsolateError. The sync actions
 * replace part of the sync state and go through publish(), which sends the whole of it to the
 * discovery workers. Scan, target and upload tasks give back a stream or task for the answers,
 * whereas multicast requests and upload cancels are posted without waiting for one.
 */
#include "provider/isolate/isolate_actions.h"

#include <memory>
#include <utility>
#include <vector>

#include "common/isolate/initial_data.h"
#include "common/isolate/isolate_error.h"
#include "common/isolate/isolate_handle.h"
#include "common/isolate/isolate_task_stream.h"
#include "common/isolate/start_isolate.h"
#include "common/util/logger.h"
#include "core/answer_channel.h"

namespace bryndle {
namespace {

const QString kScanNotInitialized = QStringLiteral("httpScanDiscovery is not initialized");
const QString kTargetNotInitialized = QStringLiteral("httpTargetDiscovery is not initialized");
const QString kMulticastNotInitialized = QStringLiteral("multicastDiscovery is not initialized");

QCoro::Task<HttpUploadConnector> startUploadIsolate(
    InitialData initial, IsolateTaskHandler<HttpUploadResult, HttpUploadMessage> handler,
    AndroidUriContentStreamResolver resolver) {
  auto connector = co_await startIsolate(initial, setupHttpUploadIsolate(std::move(handler)));
  // The resolver is posted before the connector is handed out, so it goes ahead of any upload sent
  // through that connector.
  connector.sendToIsolate(SendToIsolateData<HttpUploadMessage>::withTask(HttpUploadMessage{
      kContentStreamResolverTaskId, HttpUploadSetContentStreamResolverTask{resolver}}));
  co_return connector;
}

template <class T>
QCoro::Task<T> failedTask(QString message) {
  // Because this is a coroutine, the error is kept in the task and reaches the caller at its
  // co_await. The co_return below is not reached, but without it this would be a plain function
  // that throws at once.
  throw IsolateError(message);
  co_return T{};
}

// Listens before posting, so that the answer cannot slip by; a worker that ends first fails it.
QCoro::Task<Device> askTarget(HttpTargetDiscoveryConnector connector, std::int64_t taskId,
                              HttpTargetTask task) {
  AnswerChannel<HttpTargetDiscoveryResult> answer;
  auto subscription = connector.results.listen(
      [answer, taskId](const HttpTargetDiscoveryResult& result) mutable {
        // The stream can carry answers to other tasks of the same worker, so those with a
        // different id are passed over.
        if (taskIdOf(result) == taskId) answer.resolve(result);
      },
      [answer]() mutable { answer.close(); });
  connector.sendToIsolate(SendToIsolateData<HttpTargetDiscoveryMessage>::withTask(
      HttpTargetDiscoveryMessage{taskId, std::move(task)}));
  const auto result = co_await answer.wait();
  // Cancelled before the result is examined, so that the throws below do not leave the listener in
  // place.
  subscription.cancel();
  if (!result) throw IsolateError(unexpectedEndOfStreamText());
  if (const auto* success = std::get_if<IsolateTaskSuccessResult<Device>>(&*result)) {
    co_return success->result;
  }
  throw IsolateError(std::get<IsolateTaskErrorResult>(*result).error);
}

const HttpUploadConnector& uploadConnector(const ParentIsolateState& state, int isolateIndex) {
  // With a count of 2, the indexes 0 and 1 pass while -1 and 2 throw. The check has to come before
  // the list is indexed.
  if (isolateIndex < 0 || isolateIndex >= state.uploadIsolateCount()) {
    throw IsolateError(QStringLiteral("There is no upload isolate with index ") +
                       QString::number(isolateIndex));
  }
  return state.httpUpload[isolateIndex];
}

ParentIsolateState publish(const ParentIsolateState& state, SyncState next) {
  return PublishSyncStateAction{std::move(next)}.reduce(state);
}

}  // namespace

QCoro::Task<void> IsolateSetupAction::reduce(ServiceRef<ParentIsolateState> service) {
  if (!service.alive()) co_return;
  // One snapshot serves all five workers, so they start from equal data. It is also what the end
  // of this method compares with, to see whether the sync state has changed since.
  const InitialData initial{service.state().syncState, rootLogLevel()};
  auto scan =
      co_await startIsolate(initial, setupHttpScanDiscoveryIsolate(handlers.httpScanDiscovery));
  auto target =
      co_await startIsolate(initial, setupHttpTargetDiscoveryIsolate(handlers.httpTargetDiscovery));
  auto multicast = co_await startIsolate(
      initial,
      setupMulticastDiscoveryIsolate(handlers.multicastDiscovery, handlers.multicastDiscoveryInit));
  // Both upload workers start at once; each is handed the resolver as soon as it runs.
  auto firstUpload = startUploadIsolate(initial, handlers.httpUpload, resolver);
  auto secondUpload = startUploadIsolate(initial, handlers.httpUpload, resolver);
  // The position in the list is the `isolateIndex` that the upload actions use, so the connectors
  // are kept apart and stored in this order.
  auto upload0 = co_await firstUpload;
  auto upload1 = co_await secondUpload;
  // A controller that went meanwhile takes the workers with it: dropping the connectors stops them.
  if (!service.alive()) co_return;

  // The state is read afresh, because other actions can run during the waits above. If the alias
  // changed from "A" to "B" meanwhile, building on the snapshot would bring "A" back.
  ParentIsolateState next = service.state();
  next.httpScanDiscovery = std::move(scan);
  next.httpTargetDiscovery = std::move(target);
  next.multicastDiscovery = std::move(multicast);
  next.httpUpload = {std::move(upload0), std::move(upload1)};
  // A state published while the workers were starting found no connector to go to.
  if (!(next.syncState == initial.syncState)) next = publish(next, next.syncState);
  service.setState(std::move(next));
}

QCoro::Task<bool> IsolateDisposeAction::reduce(ServiceRef<ParentIsolateState> service) {
  if (!service.alive()) co_return true;
  const ParentIsolateState& state = service.state();
  // The handles are gathered before the co_await, since the state behind the reference may be
  // replaced during the wait. The shared pointers keep them alive until then, and before setup the
  // list is empty.
  std::vector<std::shared_ptr<IsolateHandle>> handles;
  if (state.httpScanDiscovery) handles.push_back(state.httpScanDiscovery->isolate);
  if (state.httpTargetDiscovery) handles.push_back(state.httpTargetDiscovery->isolate);
  if (state.multicastDiscovery) handles.push_back(state.multicastDiscovery->isolate);
  for (const auto& upload : state.httpUpload) handles.push_back(upload.isolate);
  co_return co_await killIsolates(std::move(handles), timeout);
}

ParentIsolateState PublishSyncStateAction::reduce(const ParentIsolateState& state) const {
  // A missing connector is skipped and is no error, so the sync state can be published before
  // setup. The new value is recorded below in either case, and setup starts from it.
  if (state.httpScanDiscovery) {
    state.httpScanDiscovery->sendToIsolate(
        SendToIsolateData<HttpScanDiscoveryMessage>::withState(syncState));
  }
  if (state.httpTargetDiscovery) {
    state.httpTargetDiscovery->sendToIsolate(
        SendToIsolateData<HttpTargetDiscoveryMessage>::withState(syncState));
  }
  if (state.multicastDiscovery) {
    state.multicastDiscovery->sendToIsolate(
        SendToIsolateData<MulticastDiscoveryMessage>::withState(syncState));
  }
  ParentIsolateState next = state;
  next.syncState = syncState;
  return next;
}

ParentIsolateState IsolateSyncSettingsAction::reduce(const ParentIsolateState& state) const {
  // Starting from the current sync state leaves the identity, device information and server fields
  // as they are. Messages carry the complete state, so a fresh SyncState here would reset those
  // fields in the workers.
  SyncState next = state.syncState;
  next.networkWhitelist = networkWhitelist;
  next.networkBlacklist = networkBlacklist;
  next.multicastGroup = multicastGroup;
  next.discoveryTimeout = discoveryTimeout;
  return publish(state, std::move(next));
}

ParentIsolateState IsolateSyncSecurityContextAction::reduce(const ParentIsolateState& state) const {
  SyncState next = state.syncState;
  next.securityContext = securityContext;
  return publish(state, std::move(next));
}

ParentIsolateState IsolateSyncDeviceInfoAction::reduce(const ParentIsolateState& state) const {
  SyncState next = state.syncState;
  next.deviceInfo = deviceInfo;
  return publish(state, std::move(next));
}

ParentIsolateState IsolateSyncServerStateAction::reduce(const ParentIsolateState& state) const {
  // The same pattern for the server's side: five fields are replaced together, so the workers do
  // not see a new port with the old protocol.
  SyncState next = state.syncState;
  next.alias = alias;
  next.port = port;
  next.protocol = protocol;
  next.serverRunning = serverRunning;
  next.download = download;
  return publish(state, std::move(next));
}

Reduced<ParentIsolateState, QCoro::Task<Device>> IsolateTargetHttpDiscoveryAction::reduce(
    const ParentIsolateState& state, IdProvider& ids) const {
  // Unlike the scans below, a missing worker is not thrown from here. It comes back as a failed
  // task, so the caller meets it at its co_await, as it would an error from the worker.
  if (!state.httpTargetDiscovery) return {state, failedTask<Device>(kTargetNotInitialized)};
  const std::int64_t taskId = ids.getNextId();
  // The coroutine takes its connector by value, so the wait for the answer does not depend on
  // `state` still existing.
  return {state, askTarget(*state.httpTargetDiscovery, taskId, HttpTargetTask{ip, port, https})};
}

Reduced<ParentIsolateState, Stream<Device>> IsolateInterfaceHttpDiscoveryAction::reduce(
    const ParentIsolateState& state, IdProvider& ids) const {
  // Thrown straight from reduce(), so the caller gets neither a new state nor a stream.
  if (!state.httpScanDiscovery) throw IsolateError(kScanNotInitialized);
  return {state, sendTaskAndListenStream(*state.httpScanDiscovery,
                                         HttpScanTask{HttpInterfaceScanTask{localIp, port, https}},
                                         std::nullopt, ids)};
}

Reduced<ParentIsolateState, Stream<Device>> IsolateFavoriteHttpDiscoveryAction::reduce(
    const ParentIsolateState& state, IdProvider& ids) const {
  if (!state.httpScanDiscovery) throw IsolateError(kScanNotInitialized);
  return {state, sendTaskAndListenStream(*state.httpScanDiscovery,
                                         HttpScanTask{HttpFavoriteScanTask{favorites, https}},
                                         std::nullopt, ids)};
}

Reduced<ParentIsolateState, IsolateHttpUploadActionResult> IsolateHttpUploadAction::reduce(
    const ParentIsolateState& state, IdProvider& ids) const {
  const HttpUploadConnector& connector = uploadConnector(state, isolateIndex);
  // The id is drawn here because the caller gets it back with the progress stream and needs it to
  // cancel the upload.
  const std::int64_t taskId = ids.getNextId();
  auto progress =
      sendTaskAndListenStream(connector,
                              BaseHttpUploadTask{HttpUploadTask{remoteSessionId, token, fileId,
                                                                path, bytes, mime, size, target}},
                              taskId, ids);
  return {state, IsolateHttpUploadActionResult{taskId, std::move(progress)}};
}

ParentIsolateState IsolateHttpUploadCancelAction::reduce(const ParentIsolateState& state,
                                                         IdProvider& ids) const {
  const HttpUploadConnector& connector = uploadConnector(state, isolateIndex);
  // Two ids are in play: the message has a fresh one of its own, and the task inside names the
  // upload to stop. With upload 7 and a next id of 12, message 12 asks to cancel 7. `isolateIndex`
  // must be the one the upload was started with, as the request goes to that worker alone.
  connector.sendToIsolate(SendToIsolateData<HttpUploadMessage>::withTask(
      HttpUploadMessage{ids.getNextId(), HttpUploadCancelTask{taskId}}));
  return state;
}

ParentIsolateState IsolateSendMulticastAnnouncementAction::reduce(
    const ParentIsolateState& state) const {
  // Before setup this throws, so the request is not lost silently. Afterwards the message is
  // posted and the state returned unchanged.
  if (!state.multicastDiscovery) throw IsolateError(kMulticastNotInitialized);
  state.multicastDiscovery->sendToIsolate(
      SendToIsolateData<MulticastDiscoveryMessage>::withTask(MulticastAnnouncementTask{}));
  return state;
}

ParentIsolateState IsolateSendMulticastRestartListenerAction::reduce(
    const ParentIsolateState& state) const {
  if (!state.multicastDiscovery) throw IsolateError(kMulticastNotInitialized);
  state.multicastDiscovery->sendToIsolate(
      SendToIsolateData<MulticastDiscoveryMessage>::withTask(MulticastRestartListenerTask{}));
  return state;
}

}  // namespace bryndle
