/*
 * Loads the native signalling library, attaches this program as its host and carries calls and
 * messages between the two. A call goes out through dispatch with a fresh port number, and its
 * answer comes back on that port. The library's threads enter through Relay, which copies the
 * bytes and queues them to the mailbox, so that ports and callbacks are touched on the binding's
 * thread only. The ready_ flag guards calls into the dispatching, callback and port-closing
 * entries: attach sets it last and detach clears it first.
 */
#include "signalling_bridge/native_binding.h"

#include <QMetaObject>

#include "core/answer_channel.h"

namespace bryndle::signalling_bridge::detail {
namespace {

// Pads to 16 digits, so 0x1f is shown as 0x000000000000001f and two hashes line up.
QString hex(std::uint64_t value) {
  return QStringLiteral("0x%1").arg(value, 16, 16, QLatin1Char('0'));
}

// The cast cannot check the signature of what was found. That the types agree rests on the
// interface hash, which attach compares before it calls any entry but the hash function itself.
template <class Fn>
Fn resolveEntry(QLibrary& library, const char* symbol) {
  auto entry = reinterpret_cast<Fn>(library.resolve(symbol));
  if (!entry) {
    throw NativeLibError(
        QStringLiteral("The native signalling library %1 lacks the entry %2: %3")
            .arg(library.fileName(), QLatin1String(symbol), library.errorString()));
  }
  return entry;
}

}  // namespace

// What the library's threads see of the host. It is immutable while the library may call
// it, and it only posts onto the binding's thread.
struct BindingCore::Relay {
  // Belongs to the thread that ran attach, so the queued functions run in that thread's event
  // loop.
  QObject* mailbox = nullptr;
  // Weak because the core owns the relay; a message that arrives after the core has gone is
  // dropped.
  std::weak_ptr<BindingCore> core;
  BryndleHost host{};

  static void post(void* context, std::int64_t port, const std::uint8_t* message,
                   std::size_t length) {
    auto* relay = static_cast<Relay*>(context);
    // The copy is made before returning, since the library's buffer need not outlive the call.
    QByteArray bytes(reinterpret_cast<const char*>(message), qsizetype(length));
    std::weak_ptr<BindingCore> core = relay->core;
    QMetaObject::invokeMethod(
        relay->mailbox,
        [core, port, bytes = std::move(bytes)]() mutable {
          if (auto strong = core.lock()) strong->deliver(port, std::move(bytes));
        },
        Qt::QueuedConnection);
  }

  static void invoke(void* context, std::int64_t callback, std::int64_t invocation,
                     const std::uint8_t* arguments, std::size_t length) {
    auto* relay = static_cast<Relay*>(context);
    QByteArray bytes(reinterpret_cast<const char*>(arguments), qsizetype(length));
    std::weak_ptr<BindingCore> core = relay->core;
    QMetaObject::invokeMethod(
        relay->mailbox,
        [core, callback, invocation, bytes = std::move(bytes)]() mutable {
          if (auto strong = core.lock())
            strong->invokeCallback(callback, invocation, std::move(bytes));
        },
        Qt::QueuedConnection);
  }

  static void release(void* context, std::int64_t callback) {
    auto* relay = static_cast<Relay*>(context);
    std::weak_ptr<BindingCore> core = relay->core;
    QMetaObject::invokeMethod(
        relay->mailbox,
        [core, callback] {
          if (auto strong = core.lock()) strong->releaseCallback(callback);
        },
        Qt::QueuedConnection);
  }
};

BindingCore::BindingCore() = default;

BindingCore::~BindingCore() { detach(); }

void BindingCore::attach(const QString& path) {
  library_.setFileName(path);
  // The library is never unloaded: handles may give their counts back at any time.
  library_.setLoadHints(QLibrary::PreventUnloadHint);
  if (!library_.load()) {
    throw NativeLibError(QStringLiteral("Could not load the native signalling library %1: %2")
                             .arg(path, library_.errorString()));
  }
  const auto interfaceHash =
      resolveEntry<BryndleInterfaceHashFn>(library_, BRYNDLE_SYMBOL_INTERFACE_HASH);
  const auto attachHost = resolveEntry<BryndleAttachHostFn>(library_, BRYNDLE_SYMBOL_ATTACH_HOST);
  detachHost_ = resolveEntry<BryndleDetachHostFn>(library_, BRYNDLE_SYMBOL_DETACH_HOST);
  dispatch_ = resolveEntry<BryndleDispatchFn>(library_, BRYNDLE_SYMBOL_DISPATCH);
  callbackDone_ = resolveEntry<BryndleCallbackDoneFn>(library_, BRYNDLE_SYMBOL_CALLBACK_DONE);
  closePort_ = resolveEntry<BryndleClosePortFn>(library_, BRYNDLE_SYMBOL_CLOSE_PORT);

  const std::uint64_t theirs = interfaceHash();
  const std::uint64_t ours = BRYNDLE_INTERFACE_HASH;
  if (theirs != ours) {
    throw NativeLibError(
        QStringLiteral("The native signalling library %1 has the interface hash %2, but this "
                       "program was built for %3: the library and the program are out of step")
            .arg(path, hex(theirs), hex(ours)));
  }

  mailbox_ = std::make_unique<QObject>();
  relay_ = std::make_unique<Relay>();
  relay_->mailbox = mailbox_.get();
  // The core must already be owned by a shared_ptr here, or this stays empty and every message is
  // dropped.
  relay_->core = weak_from_this();
  relay_->host = BryndleHost{relay_.get(), &Relay::post, &Relay::invoke, &Relay::release};
  // The library is given addresses inside the relay, so the relay must stay in place until
  // detachHost_ has returned.
  if (attachHost(&relay_->host) != 0) {
    relay_.reset();
    mailbox_.reset();
    throw NativeLibError(
        QStringLiteral("The native signalling library %1 is already in use by another binding")
            .arg(path));
  }
  // Set only after everything succeeded: when attach throws earlier, the destructor's detach does
  // nothing.
  ready_ = true;
}

void BindingCore::detach() {
  // Makes a second call harmless, such as the destructor's after an explicit detach.
  if (!ready_) return;
  ready_ = false;
  // After this returns no thread of the library calls the relay again.
  detachHost_();
  relay_.reset();
  // Destroying the mailbox also discards messages that were queued but not yet delivered.
  mailbox_.reset();
  callbacks_.clear();
  // The map is emptied first, because a handler may open or close ports while this loop runs. The
  // default message has the kind of a stream's end, which callNative turns into an exception for a
  // caller still waiting.
  auto ports = std::exchange(ports_, {});
  for (auto& [port, entry] : ports) entry.handler(PortMessage{});
}

void BindingCore::requireReady() const {
  if (!ready_) {
    throw NativeLibError(QStringLiteral("The native signalling binding is not initialised"));
  }
}

std::int64_t BindingCore::openPort(PortHandler handler, bool oneShot) {
  const std::int64_t port = nextPort_++;
  ports_[port] = Port{std::move(handler), oneShot};
  return port;
}

void BindingCore::closePort(std::int64_t port) { ports_.erase(port); }

void BindingCore::cancelPort(std::int64_t port) {
  // A port that already ended has nothing left in the library to stop.
  if (ports_.erase(port) == 0 || !ready_) return;
  closePort_(port);
}

std::int64_t BindingCore::registerCallback(HostCallback callback) {
  const std::int64_t id = nextCallback_++;
  callbacks_[id] = std::move(callback);
  return id;
}

void BindingCore::dispatch(std::int32_t functionId, const QByteArray& arguments,
                           PortHandler onAnswer) {
  // Checked before the port is opened, so a refused call leaves no port behind.
  requireReady();
  const std::int64_t port = openPort(std::move(onAnswer), true);
  dispatch_(functionId, port, reinterpret_cast<const std::uint8_t*>(arguments.constData()),
            std::size_t(arguments.size()));
}

void BindingCore::deliver(std::int64_t port, QByteArray message) {
  const auto found = ports_.find(port);
  if (found == ports_.end() || message.isEmpty()) return;
  // The unsigned cast keeps kind bytes above 127 from turning negative.
  PortMessage decoded{static_cast<unsigned char>(message.at(0)), message.mid(1)};
  // The handler may open or close ports; keep it alive outside the map.
  PortHandler handler = found->second.handler;
  // The port is removed before its handler runs, so the handler already sees it closed. An error
  // on a port that is not one-shot leaves it open for further items.
  if (found->second.oneShot || decoded.kind == BRYNDLE_MESSAGE_END) ports_.erase(found);
  handler(std::move(decoded));
}

void BindingCore::invokeCallback(std::int64_t callback, std::int64_t invocation,
                                 QByteArray arguments) {
  const auto found = callbacks_.find(callback);
  if (found == callbacks_.end()) {
    // The library is answered even when the callback is gone, in the same form as a failure in
    // runCallback with an empty trace.
    WireWriter outcome;
    outcome.writeBool(true);
    outcome.writeText(QStringLiteral("The host callback %1 no longer exists\n\n").arg(callback));
    reportCallback(invocation, outcome.bytes());
    return;
  }
  runCallback(shared_from_this(), found->second, invocation, std::move(arguments));
}

// The coroutine holds its own core and its own copy of the callback. Both therefore outlive a
// suspension, even when releaseCallback removes the map entry meanwhile.
QCoro::Task<void> BindingCore::runCallback(std::shared_ptr<BindingCore> core, HostCallback callback,
                                           std::int64_t invocation, QByteArray arguments) {
  std::optional<CaughtError> failure;
  try {
    co_await callback(std::move(arguments));
  } catch (...) {
    failure = describeCurrentException();
  }
  WireWriter outcome;
  outcome.writeBool(failure.has_value());
  // The failure, a blank line and where it was thrown, when the error carries that.
  if (failure) {
    outcome.writeText(failure->error + QStringLiteral("\n\n") +
                      failure->stackTrace.value_or(QString()));
  }
  core->reportCallback(invocation, outcome.bytes());
}

void BindingCore::reportCallback(std::int64_t invocation, const QByteArray& outcome) const {
  // A callback may finish after detach; its outcome is then dropped.
  if (!ready_) return;
  callbackDone_(invocation, reinterpret_cast<const std::uint8_t*>(outcome.constData()),
                std::size_t(outcome.size()));
}

const HandleOps& BindingCore::handleOps(HandleKind kind) {
  // The entries are looked up on first use of a kind and then cached. References into a std::map
  // stay valid when other kinds are added, so one can be returned.
  if (const auto found = handleOps_.find(kind); found != handleOps_.end()) return found->second;
  const bool connection = kind == HandleKind::connection;
  HandleOps ops;
  ops.retain = resolveEntry<BryndleCountFn>(
      library_, connection ? BRYNDLE_SYMBOL_CONNECTION_RETAIN : BRYNDLE_SYMBOL_CONTROLLER_RETAIN);
  ops.release = resolveEntry<BryndleCountFn>(
      library_, connection ? BRYNDLE_SYMBOL_CONNECTION_RELEASE : BRYNDLE_SYMBOL_CONTROLLER_RELEASE);
  return handleOps_[kind] = ops;
}

std::shared_ptr<const HandleCount> BindingCore::adoptHandle(HandleKind kind, WireReader& reader) {
  const std::uint64_t value = reader.readUint64();
  const std::int32_t sizeHint = reader.readInt32();
  // No count is raised here: the one that came with the answer passes to the HandleCount, whose
  // destructor gives it back.
  return std::make_shared<const HandleCount>(value, sizeHint, handleOps(kind));
}

QString errorText(const QByteArray& payload) {
  // A broken error text must not replace the library's failure with a decoding exception.
  try {
    return decodeWhole<QString>(payload);
  } catch (const WireDecodeError& error) {
    return QStringLiteral("The native signalling library sent an unreadable error: ") +
           error.message();
  }
}

// The handler resolves a copy of the channel that the coroutine waits on. Holding the core by
// value keeps the binding alive during the wait.
QCoro::Task<QByteArray> callNative(std::shared_ptr<BindingCore> core, std::int32_t functionId,
                                   QByteArray arguments) {
  AnswerChannel<PortMessage> answer;
  core->dispatch(functionId, arguments,
                 [answer](PortMessage message) mutable { answer.resolve(std::move(message)); });
  const auto message = co_await answer.wait();
  // An end in place of an answer is what detach sends to ports that are still open.
  if (!message || message->kind == BRYNDLE_MESSAGE_END) {
    throw NativeLibError(
        QStringLiteral("The native signalling library went away before it answered"));
  }
  if (message->kind == BRYNDLE_MESSAGE_ERROR) throw NativeCallError(errorText(message->payload));
  co_return message->payload;
}

}  // namespace bryndle::signalling_bridge::detail
