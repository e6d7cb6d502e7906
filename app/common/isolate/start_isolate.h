#pragma once

#include <any>
#include <memory>
#include <typeinfo>
#include <utility>

#include <qcoro/qcorotask.h>

#include "common/isolate/child_isolate.h"
#include "common/isolate/initial_data.h"
#include "common/isolate/isolate_connector.h"
#include "common/isolate/isolate_error.h"
#include "common/isolate/isolate_handle.h"
#include "common/isolate/isolate_result_stream.h"
#include "common/isolate/isolate_setup.h"
#include "common/isolate/isolate_thread.h"
#include "common/isolate/receive_port.h"
#include "core/answer_channel.h"
#include "core/stream.h"

namespace bryndle {

namespace detail {

// The worker's first message to the main thread: where to post to it.
struct IsolatePortHandshake {
  RawSendPort port;
};

// The main thread's answer to the hand-shake; the worker sets itself up only after it.
struct SendToIsolateReceived {};

// Everything a worker's thread owns, built in that thread.
template <class R, class T>
class WorkerRuntime {
 public:
  WorkerRuntime(IsolateSetup<R, T> setup, InitialData initial, RawSendPort mainPort)
      : setup_(std::move(setup)),
        initial_(std::move(initial)),
        mainPort_(std::move(mainPort)),
        port_([this](std::any&& message) { onMessage(std::move(message)); }) {
    mainPort_.send(IsolatePortHandshake{port_.sendPort()});
  }

  ~WorkerRuntime() {
    port_.close();
    // The child goes before the input it listens to.
    child_.reset();
  }

 private:
  void onMessage(std::any&& message) {
    if (auto* envelope = std::any_cast<SendToIsolateData<T>>(&message)) {
      input_.add(std::move(*envelope));
      return;
    }
    if (std::any_cast<SendToIsolateReceived>(&message)) {
      if (child_) return;
      child_ = std::make_unique<ChildIsolate<R, T>>(setup_, initial_, SendPort<R>(mainPort_));
      running_ = ChildIsolate<R, T>::run(child_.get(), input_.stream());
      return;
    }
    printUnexpectedPortMessage(QStringLiteral("main isolate"), message,
                               typeDisplayName(typeid(SendToIsolateData<T>)));
  }

  IsolateSetup<R, T> setup_;
  InitialData initial_;
  RawSendPort mainPort_;
  ReceivePort port_;
  StreamController<SendToIsolateData<T>> input_;
  std::unique_ptr<ChildIsolate<R, T>> child_;
  QCoro::Task<void> running_;
};

}  // namespace detail

// Starts a worker of the given kind on a thread of its own and completes once the hand-shake
// is done: the worker then takes envelopes, and those posted before it is ready wait for it.
template <class R, class T>
QCoro::Task<IsolateConnector<R, T>> startIsolate(InitialData initial, IsolateSetup<R, T> setup) {
  IsolateResultChannel<R> results;
  AnswerChannel<RawSendPort> workerPort;
  auto mainPort = std::make_unique<ReceivePort>([results, workerPort](std::any&& message) mutable {
    if (auto* result = std::any_cast<R>(&message)) {
      results.add(std::move(*result));
      return;
    }
    if (auto* handshake = std::any_cast<detail::IsolatePortHandshake>(&message)) {
      workerPort.resolve(handshake->port);
      return;
    }
    if (std::any_cast<detail::IsolateExited>(&message)) {
      workerPort.close();
      results.close();
      return;
    }
    printUnexpectedPortMessage(QStringLiteral("isolate"), message, typeDisplayName(typeid(R)));
  });
  const RawSendPort toMain = mainPort->sendPort();
  const QString name = setup.name;
  auto body = [setup = std::move(setup), initial = std::move(initial),
               toMain]() -> std::shared_ptr<void> {
    return std::make_shared<detail::WorkerRuntime<R, T>>(setup, initial, toMain);
  };
  auto thread = std::make_unique<IsolateThread>(name, std::move(body), toMain);
  thread->start();
  auto handle = std::make_shared<IsolateHandle>(std::move(thread), std::move(mainPort));

  const auto port = co_await workerPort.wait();
  if (!port) throw IsolateError(name + QStringLiteral(" ended before it was ready"));
  port->send(detail::SendToIsolateReceived{});
  co_return IsolateConnector<R, T>{results.stream(), SendPort<SendToIsolateData<T>>(*port),
                                   std::move(handle)};
}

}  // namespace bryndle
