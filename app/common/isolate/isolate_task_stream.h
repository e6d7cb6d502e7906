#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "common/isolate/isolate_connector.h"
#include "common/isolate/isolate_task.h"
#include "common/isolate/isolate_task_result.h"
#include "common/util/id_provider.h"
#include "core/stream.h"

namespace bryndle {

// The text with which a task's stream fails when its worker ended before the task did.
inline QString unexpectedEndOfStreamText() { return QStringLiteral("Unexpected end of stream"); }

// The items of one task, picked out of the worker's results by id: an end mark closes the
// stream, a failure delivers its text as an error first. A worker that ends first fails the
// stream too, so that nobody waits for a task that can no longer finish.
template <class Item, class T>
Stream<Item> convertResponseToStream(
    const IsolateConnector<IsolateTaskStreamResult<Item>, T>& connector, std::int64_t taskId) {
  StreamController<Item> output;
  auto subscription = std::make_shared<Subscription>();
  *subscription = connector.results.listen(
      [output, subscription, taskId](const IsolateTaskStreamResult<Item>& result) mutable {
        if (result.taskId != taskId) return;
        if (result.data && !result.done) output.add(*result.data);
        if (!result.done) return;
        if (result.error) output.addError(*result.error);
        subscription->cancel();
        output.close();
      },
      [output]() mutable {
        if (output.isClosed()) return;
        output.addError(unexpectedEndOfStreamText());
        output.close();
      });
  return output.stream();
}

// Wraps the payload with its id (the given one, else the next of `ids`), starts listening for
// its results and only then posts it, so that no result can slip by.
template <class Item, class P>
Stream<Item> sendTaskAndListenStream(
    const IsolateConnector<IsolateTaskStreamResult<Item>, IsolateTask<P>>& connector, P payload,
    std::optional<std::int64_t> taskId, IdProvider& ids) {
  const std::int64_t id = taskId ? *taskId : ids.getNextId();
  auto stream = convertResponseToStream(connector, id);
  connector.sendToIsolate(
      SendToIsolateData<IsolateTask<P>>::withTask(IsolateTask<P>{id, std::move(payload)}));
  return stream;
}

}  // namespace bryndle
