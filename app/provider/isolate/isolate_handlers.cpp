/*
 * Builds the table of task handlers and, for each worker kind, a setup made of a name, a task
 * handler, an init step that may be empty, and a function that turns a failed task into a result.
 * Each handler passes through one helper on its way into a setup, so an empty table entry becomes
 * a handler that throws an error bearing the worker's name. Where a failure result is made, it
 * carries the task's id, which ties the error to the task that caused it.
 */
#include "provider/isolate/isolate_handlers.h"

#include "common/isolate/isolate_error.h"
#include "common/task/http_scan_discovery.h"
#include "common/task/http_target_discovery.h"
#include "common/task/http_upload_service.h"
#include "common/task/multicast_service.h"

namespace bryndle {
namespace {

template <class R, class T>
IsolateTaskHandler<R, T> orUnhandled(IsolateTaskHandler<R, T> handler, QString name) {
  if (handler) return handler;
  // The name is captured by copy because the handler outlives this call.
  return [name](IsolateContainer&, T, SendPort<R>) -> QCoro::Task<void> {
    throw IsolateError(name + QStringLiteral(" has no handler for its tasks"));
    // Not reached, but it makes the lambda a coroutine: the error then ends up in the returned
    // task and surfaces when that is awaited, instead of leaving the call itself.
    co_return;
  };
}

}  // namespace

IsolateHandlers standardIsolateHandlers() {
  // Each worker kind's handler joins here as it is written.
  IsolateHandlers handlers;
  handlers.httpScanDiscovery = httpScanDiscoveryHandler();
  handlers.httpTargetDiscovery = httpTargetDiscoveryHandler();
  handlers.multicastDiscovery = multicastDiscoveryHandler();
  handlers.multicastDiscoveryInit = multicastDiscoveryInit();
  // This is the handler itself, whereas the lines above call functions that return one.
  handlers.httpUpload = &handleHttpUploadTask;
  return handlers;
}

IsolateSetup<HttpScanDiscoveryResult, HttpScanDiscoveryMessage> setupHttpScanDiscoveryIsolate(
    IsolateTaskHandler<HttpScanDiscoveryResult, HttpScanDiscoveryMessage> handler) {
  const QString name = QStringLiteral("HttpScanDiscoveryIsolate");
  // The empty braces fill the place of the init step, which this kind does without.
  return {name,
          orUnhandled(std::move(handler), name),
          {},
          [](const HttpScanDiscoveryMessage& task, const QString& error) {
            return std::optional(HttpScanDiscoveryResult::failure(task.taskId, error));
          }};
}

IsolateSetup<HttpTargetDiscoveryResult, HttpTargetDiscoveryMessage> setupHttpTargetDiscoveryIsolate(
    IsolateTaskHandler<HttpTargetDiscoveryResult, HttpTargetDiscoveryMessage> handler) {
  const QString name = QStringLiteral("HttpTargetDiscoveryIsolate");
  return {
      name,
      orUnhandled(std::move(handler), name),
      {},
      [](const HttpTargetDiscoveryMessage& task, const QString& error) {
        // The optional's type is spelled out because the value is an IsolateTaskErrorResult:
        // deduction, as in the scan setup, would give an optional of that type instead of the
        // result type.
        return std::optional<HttpTargetDiscoveryResult>(IsolateTaskErrorResult{task.taskId, error});
      }};
}

IsolateSetup<MulticastDiscoveryResult, MulticastDiscoveryMessage> setupMulticastDiscoveryIsolate(
    IsolateTaskHandler<MulticastDiscoveryResult, MulticastDiscoveryMessage> handler,
    IsolateInitStep<MulticastDiscoveryResult> init) {
  const QString name = QStringLiteral("MulticastDiscoveryIsolate");
  // Its tasks are bare and nobody waits on them: a failure is only logged.
  return {name, orUnhandled(std::move(handler), name), std::move(init), {}};
}

IsolateSetup<HttpUploadResult, HttpUploadMessage> setupHttpUploadIsolate(
    IsolateTaskHandler<HttpUploadResult, HttpUploadMessage> handler) {
  const QString name = QStringLiteral("HttpUploadIsolate");
  return {
      name,
      orUnhandled(std::move(handler), name),
      {},
      [](const HttpUploadMessage& task, const QString& error) -> std::optional<HttpUploadResult> {
        // Only an upload has a stream that somebody reads.
        if (!std::holds_alternative<HttpUploadTask>(task.data)) return std::nullopt;
        // The id is on the message, beside its data, so it is read without unpacking the upload.
        return HttpUploadResult::failure(task.taskId, error);
      }};
}

}  // namespace bryndle
