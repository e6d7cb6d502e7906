#pragma once

// The host side of the library's interface: the loaded entries, the ports on which answers
// and stream items arrive, the host callbacks and the count functions of the handle types.
// Everything here runs on the thread that initialised the binding; only the relay functions
// that the library calls run on the library's threads, and they do nothing but post.

#include <QByteArray>
#include <QLibrary>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/stream.h"
#include "signalling_bridge/native_abi.h"
#include "signalling_bridge/native_lib_error.h"
#include "signalling_bridge/value_codec.h"

namespace bryndle::signalling_bridge::detail {

struct PortMessage {
  int kind = BRYNDLE_MESSAGE_END;
  QByteArray payload;
};

enum class HandleKind { connection, controller };

struct HandleOps {
  BryndleCountFn retain = nullptr;
  BryndleCountFn release = nullptr;
};

// One count on one shared object of the library, given back when the last copy goes.
class HandleCount {
 public:
  HandleCount(std::uint64_t value, std::int32_t sizeHint, HandleOps ops)
      : value_(value), sizeHint_(sizeHint), ops_(ops) {}
  HandleCount(const HandleCount&) = delete;
  HandleCount& operator=(const HandleCount&) = delete;
  ~HandleCount() { ops_.release(value_); }

  std::uint64_t value() const { return value_; }
  std::int32_t sizeHint() const { return sizeHint_; }
  // The count lent with a handle that goes to the library; the library gives it back.
  void lend() const { ops_.retain(value_); }

 private:
  std::uint64_t value_;
  std::int32_t sizeHint_;
  HandleOps ops_;
};

using HostCallback = std::function<QCoro::Task<void>(QByteArray arguments)>;
using PortHandler = std::function<void(PortMessage message)>;

class BindingCore : public std::enable_shared_from_this<BindingCore> {
 public:
  BindingCore();
  BindingCore(const BindingCore&) = delete;
  BindingCore& operator=(const BindingCore&) = delete;
  ~BindingCore();

  // Resolves the entries of an already loaded library, checks its interface hash and
  // attaches this host. Throws NativeLibError.
  void attach(const QString& path);
  // Stops the library's threads from posting and ends every open port and callback.
  void detach();

  bool ready() const { return ready_; }
  void requireReady() const;
  QString libraryPath() const { return library_.fileName(); }

  // A port on which the library posts; `handler` runs on this thread for every message.
  // A one-shot port closes after its first message.
  std::int64_t openPort(PortHandler handler, bool oneShot);
  void closePort(std::int64_t port);
  // The reader of a stream stopped: the port goes, and the library ends what fed it.
  void cancelPort(std::int64_t port);
  std::size_t openPortCount() const { return ports_.size(); }

  std::int64_t registerCallback(HostCallback callback);
  void releaseCallback(std::int64_t callback) { callbacks_.erase(callback); }
  std::size_t callbackCount() const { return callbacks_.size(); }

  // Hands one call to the dispatching entry; its answer goes to `onAnswer`.
  void dispatch(std::int32_t functionId, const QByteArray& arguments, PortHandler onAnswer);

  // Takes the owned handle at the reader's position: its value and size hint.
  std::shared_ptr<const HandleCount> adoptHandle(HandleKind kind, WireReader& reader);

  // Called from the relay, on this thread.
  void deliver(std::int64_t port, QByteArray message);
  void invokeCallback(std::int64_t callback, std::int64_t invocation, QByteArray arguments);

 private:
  struct Port {
    PortHandler handler;
    bool oneShot = false;
  };
  struct Relay;

  const HandleOps& handleOps(HandleKind kind);
  void reportCallback(std::int64_t invocation, const QByteArray& outcome) const;
  static QCoro::Task<void> runCallback(std::shared_ptr<BindingCore> core, HostCallback callback,
                                       std::int64_t invocation, QByteArray arguments);

  QLibrary library_;
  bool ready_ = false;
  BryndleDetachHostFn detachHost_ = nullptr;
  BryndleDispatchFn dispatch_ = nullptr;
  BryndleCallbackDoneFn callbackDone_ = nullptr;
  BryndleClosePortFn closePort_ = nullptr;
  std::map<HandleKind, HandleOps> handleOps_;
  std::map<std::int64_t, Port> ports_;
  std::map<std::int64_t, HostCallback> callbacks_;
  std::int64_t nextPort_ = 1;
  std::int64_t nextCallback_ = 1;
  std::unique_ptr<QObject> mailbox_;
  std::unique_ptr<Relay> relay_;
};

// Decodes the text of an error message; a broken one becomes a text that says so.
QString errorText(const QByteArray& payload);

// One call whose answer is a value: the payload of the answer, or NativeCallError with the
// library's text.
QCoro::Task<QByteArray> callNative(std::shared_ptr<BindingCore> core, std::int32_t functionId,
                                   QByteArray arguments);

// A listener does not keep a stream's events alive; the producer does. Once the port that
// fed a stream goes, its last events must still reach the listener, whose delivery is
// already queued on the event loop ahead of this.
template <class T>
void keepUntilDelivered(StreamController<T> controller) {
  QTimer::singleShot(0, [controller] {});
}

// A port that feeds `controller` with decoded items, error items and the end. A reader that
// cancels closes the port and tells the library.
template <class T>
std::int64_t openSink(BindingCore& core, StreamController<T> controller) {
  const std::int64_t port = core.openPort(
      [controller](PortMessage message) mutable {
        switch (message.kind) {
          case BRYNDLE_MESSAGE_VALUE:
            try {
              controller.add(decodeWhole<T>(message.payload));
            } catch (const WireDecodeError& error) {
              controller.addError(error.message());
            }
            break;
          case BRYNDLE_MESSAGE_ERROR:
            controller.addError(errorText(message.payload));
            break;
          default:
            controller.close();
            keepUntilDelivered(controller);
            break;
        }
      },
      false);
  // Holds no strong reference: the stream's state must not keep itself alive.
  std::weak_ptr<BindingCore> weak = core.weak_from_this();
  controller.onCancel([weak, port] {
    if (auto strong = weak.lock()) strong->cancelPort(port);
  });
  return port;
}

// Starts a call whose answer has no value and whose items arrive on `sink`: a failed call
// ends the stream with the library's error.
template <class T>
void startStreamCall(const std::shared_ptr<BindingCore>& core, std::int32_t functionId,
                     const QByteArray& arguments, std::int64_t sink, StreamController<T> controller,
                     std::function<void()> onFailure = {}) {
  std::weak_ptr<BindingCore> weak = core;
  core->dispatch(
      functionId, arguments, [weak, sink, controller, onFailure](PortMessage answer) mutable {
        if (answer.kind == BRYNDLE_MESSAGE_VALUE) return;
        controller.addError(answer.kind == BRYNDLE_MESSAGE_ERROR
                                ? errorText(answer.payload)
                                : QStringLiteral("The native signalling library went away"));
        controller.close();
        keepUntilDelivered(controller);
        if (auto strong = weak.lock()) strong->closePort(sink);
        if (onFailure) onFailure();
      });
}

// A stream that fails at once, for calls made while the binding is not ready.
template <class T>
Stream<T> failedStream(const QString& message) {
  StreamController<T> controller;
  controller.addError(message);
  controller.close();
  return controller.stream();
}

}  // namespace bryndle::signalling_bridge::detail
