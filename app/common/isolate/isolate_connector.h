#pragma once

#include <memory>
#include <utility>

#include "common/isolate/isolate_handle.h"
#include "common/isolate/isolate_result_stream.h"
#include "common/isolate/receive_port.h"
#include "common/isolate/send_to_isolate_data.h"

namespace bryndle {

// The main thread's handle of one worker that posts back R and takes envelopes of T. Copies
// share the worker and compare equal; the last copy to go stops the worker.
template <class R, class T>
struct IsolateConnector {
  IsolateResultStream<R> results;
  SendPort<SendToIsolateData<T>> sendPort;
  std::shared_ptr<IsolateHandle> isolate;

  void sendToIsolate(SendToIsolateData<T> message) const { sendPort.send(std::move(message)); }

  bool operator==(const IsolateConnector&) const = default;
};

}  // namespace bryndle
