/*
 * Starts an IsolateController with a sender's settings before each test and disposes of it
 * afterwards, so no worker is shared between tests. Uploads go through that controller, which is
 * why SetUp waits until the workers are ready.
 */
#pragma once

#include <memory>

#include "common/isolate/sync_state.h"
#include "provider/isolate/isolate_actions.h"
#include "provider/isolate/isolate_controller.h"
#include "send/send_test_support.h"

namespace bryndle::test {

inline SyncState senderSyncState() {
  SyncState state;
  state.httpClientFactory = &CustomHttpClientImpl::create;
  state.securityContext = senderIdentity();
  state.alias = QStringLiteral("Sender");
  state.port = 53317;
  state.multicastGroup = QStringLiteral("224.0.0.167");
  state.discoveryTimeout = 500;
  return state;
}

// The five workers with the program's own handlers, started for one test and stopped after it.
class WorkersFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = std::make_unique<IsolateController>(senderSyncState());
    awaitVoidTask(controller_->setUpIsolates({}), kLongWaitMs);
  }
  void TearDown() override {
    // Waits for the workers to stop while controller_ still exists; it is destroyed with the
    // fixture.
    awaitTask(controller_->dispatchAsync(IsolateDisposeAction{}), kLongWaitMs);
  }

  // Callers give either path or bytes and std::nullopt for the other. The size is passed
  // separately, so a test can announce a wrong one.
  IsolateHttpUploadActionResult upload(
      int worker, const Device& target, std::optional<QString> path,
      std::optional<QByteArray> bytes, qint64 size,
      std::optional<QString> sessionId = QStringLiteral("remote-1")) {
    return controller_->dispatch(IsolateHttpUploadAction{
        worker, sessionId, QStringLiteral("tok en&1"), QStringLiteral("file-1"), std::move(path),
        std::move(bytes), QStringLiteral("text/plain"), size, target});
  }

  std::unique_ptr<IsolateController> controller_;
};

}  // namespace bryndle::test
