#pragma once

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/isolate/isolate_container.h"
#include "common/isolate/receive_port.h"

namespace bryndle {

// What runs one task inside a worker; it posts its own results through `send` and completes
// when the task is done. It runs in the worker's thread and may keep state only in the
// container, which lives as long as the worker.
template <class R, class T>
using IsolateTaskHandler =
    std::function<QCoro::Task<void>(IsolateContainer& container, T task, SendPort<R> send)>;

// An optional step that a worker runs after its state is in place and before it reports ready.
template <class R>
using IsolateInitStep =
    std::function<QCoro::Task<void>(IsolateContainer& container, SendPort<R> send)>;

// Builds the result that ends a task whose handler failed, so that nobody waits on it for
// ever; answers nothing for tasks that have no result to end.
template <class R, class T>
using IsolateFailureResult = std::function<std::optional<R>(const T& task, const QString& error)>;

// One kind of worker: its name in the log, its task handler, and its optional extras. Every
// callable is copied into the worker's thread, so none may refer to the main thread's objects.
template <class R, class T>
struct IsolateSetup {
  QString name;
  IsolateTaskHandler<R, T> handler;
  IsolateInitStep<R> init;
  IsolateFailureResult<R, T> failureResult;
};

}  // namespace bryndle
