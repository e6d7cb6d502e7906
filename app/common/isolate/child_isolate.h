#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "common/isolate/initial_data.h"
#include "common/isolate/isolate_container.h"
#include "common/isolate/isolate_error.h"
#include "common/isolate/isolate_setup.h"
#include "common/isolate/receive_port.h"
#include "common/isolate/send_to_isolate_data.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/traced_error.h"
#include "core/stream.h"

namespace bryndle {

// The inside of one worker, in the worker's thread: its container, its mirrored state and the
// dispatch of every envelope from the main thread.
template <class R, class T>
class ChildIsolate {
 public:
  ChildIsolate(IsolateSetup<R, T> setup, InitialData initial, SendPort<R> send)
      : setup_(std::move(setup)),
        logLevel_(initial.logLevel),
        container_(std::move(initial.syncState)),
        send_(std::move(send)) {}

  ~ChildIsolate() {
    *alive_ = false;
    input_.cancel();
  }
  ChildIsolate(const ChildIsolate&) = delete;
  ChildIsolate& operator=(const ChildIsolate&) = delete;

  // Sets the worker up and then takes the envelopes, in arrival order. Envelopes posted before
  // the worker is ready wait in `input`.
  static QCoro::Task<void> run(ChildIsolate* self, Stream<SendToIsolateData<T>> input) {
    auto alive = self->alive_;
    initLogger(self->logLevel_);
    std::optional<CaughtError> failure;
    try {
      if (const auto& init = self->container_.syncState().init; init && *init) co_await (*init)();
      if (*alive && self->setup_.init) co_await self->setup_.init(self->container_, self->send_);
    } catch (...) {
      failure = describeCurrentException();
    }
    if (!*alive) co_return;
    if (failure) {
      // Its tasks still arrive and fail on their own, visibly, rather than wait unanswered.
      self->logError(*failure);
    } else {
      self->logger_.info(QStringLiteral("Child isolate is ready: ") + self->setup_.name +
                         QStringLiteral(" (logLevel: ") + logLevelName(self->logLevel_) +
                         QLatin1Char(')'));
    }
    self->input_ = input.listen(
        [self](const SendToIsolateData<T>& envelope) { self->handleMessage(envelope); });
  }

 private:
  void handleMessage(const SendToIsolateData<T>& envelope) {
    // Applied before the next envelope is looked at, so a later task sees the new state.
    if (envelope.syncState) container_.sync().dispatch(UpdateSyncStateAction{*envelope.syncState});
    // Not awaited: a long task must not hold back the envelopes behind it.
    if (envelope.data) runTask(this, alive_, *envelope.data);
  }

  static QCoro::Task<void> runTask(ChildIsolate* self, std::shared_ptr<bool> alive, T task) {
    std::optional<CaughtError> failure;
    try {
      co_await self->setup_.handler(self->container_, task, self->send_);
    } catch (...) {
      failure = describeCurrentException();
    }
    if (!failure || !*alive) co_return;
    self->logError(*failure);
    if (self->setup_.failureResult) {
      if (auto result = self->setup_.failureResult(task, failure->error)) {
        self->send_.send(std::move(*result));
      }
    }
  }

  void logError(const CaughtError& failure) const {
    logger_.severe(QStringLiteral("Error in ") + setup_.name + QStringLiteral(": ") + failure.error,
                   failure.error, failure.stackTrace);
  }

  IsolateSetup<R, T> setup_;
  LogLevel logLevel_;
  IsolateContainer container_;
  SendPort<R> send_;
  Logger logger_{QString(logger_names::childIsolateMain)};
  Subscription input_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace bryndle
