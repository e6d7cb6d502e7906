/*
 * Turns method calls on the library's shared objects into encoded calls through the binding. Each
 * call writes the handle first and then its other arguments, and decodes the answer into a value,
 * a new handle or a stream. A handle and the binding are checked before a count is lent, so a
 * refused call lends nothing.
 */
#include "signalling_bridge/native_handles.h"

#include "signalling_bridge/native_binding.h"

namespace bryndle::signalling_bridge {
namespace {

void requireValid(const NativeHandle& handle) {
  if (!handle.isValid()) throw NativeLibError(QStringLiteral("The handle names no object"));
}

}  // namespace

NativeHandle::NativeHandle(std::shared_ptr<detail::BindingCore> binding,
                           std::shared_ptr<const detail::HandleCount> count)
    : binding_(std::move(binding)), count_(std::move(count)) {}

// An empty handle reports 0, which toString prints as well.
std::uint64_t NativeHandle::value() const { return count_ ? count_->value() : 0; }
std::int32_t NativeHandle::sizeHint() const { return count_ ? count_->sizeHint() : 0; }

// The count is dereferenced unchecked, so callers make sure first that the handle is valid.
void NativeHandle::writeBorrowed(WireWriter& writer) const {
  count_->lend();
  writer.writeUint64(count_->value());
}

const std::shared_ptr<detail::BindingCore>& NativeHandle::binding() const { return binding_; }

QCoro::Task<RtcReceiveController> SkSignalingConnection::acceptOffer(
    WsServerSdpMessage offer, QString privateKey, QStringList stunServers) const {
  requireValid(*this);
  // A copy, because this handle may be gone when the coroutine resumes; nothing after the wait
  // uses its members.
  auto core = binding();
  core->requireReady();
  WireWriter writer;
  writeBorrowed(writer);
  writer.writeTextList(stunServers);
  encodeValue(writer, offer);
  writer.writeText(privateKey);
  // The peer's expected public key and the library's second option: never given.
  writer.writeBool(false);
  writer.writeBool(false);
  const QByteArray answer =
      co_await detail::callNative(core, BRYNDLE_FN_ACCEPT_OFFER, writer.take());
  WireReader reader(answer);
  // The count is adopted before the end is checked, so it is given back if surplus bytes make
  // expectEnd throw.
  auto count = core->adoptHandle(detail::HandleKind::controller, reader);
  reader.expectEnd();
  co_return RtcReceiveController(core, std::move(count));
}

Stream<RTCStatus> RtcReceiveController::listenStatus() const {
  const auto& core = binding();
  // Failures arrive as stream errors here, whereas the coroutines throw them.
  if (!isValid())
    return detail::failedStream<RTCStatus>(QStringLiteral("The handle names no object"));
  if (!core->ready()) {
    return detail::failedStream<RTCStatus>(
        QStringLiteral("The native signalling binding is not initialised"));
  }
  StreamController<RTCStatus> controller;
  // The sink is opened first because its number is an argument, sent as decimal text. The call's
  // own reply uses a second port: with sink 7, the reply comes on 8.
  const std::int64_t sink = detail::openSink(*core, controller);
  WireWriter writer;
  writeBorrowed(writer);
  writer.writeText(QString::number(sink));
  detail::startStreamCall(core, BRYNDLE_FN_LISTEN_STATUS, writer.take(), sink, controller);
  return controller.stream();
}

QCoro::Task<std::vector<FileDto>> RtcReceiveController::listenFiles() const {
  requireValid(*this);
  auto core = binding();
  core->requireReady();
  WireWriter writer;
  writeBorrowed(writer);
  const QByteArray answer =
      co_await detail::callNative(core, BRYNDLE_FN_LISTEN_FILES, writer.take());
  // The whole list comes in one answer, so no sink is needed.
  co_return decodeWhole<std::vector<FileDto>>(answer);
}

QString toString(const SkSignalingConnection& handle) {
  return QStringLiteral("SkSignalingConnection(%1)").arg(handle.value());
}

QString toString(const RtcReceiveController& handle) {
  return QStringLiteral("RtcReceiveController(%1)").arg(handle.value());
}

}  // namespace bryndle::signalling_bridge
