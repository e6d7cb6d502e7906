#pragma once

// The library's two shared objects, known to the application only by handle. Copies of a
// handle share one count on the object; the count goes back to the library when the last
// copy goes.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/stream.h"
#include "signalling_bridge/records.h"
#include "signalling_bridge/wire_codec.h"

namespace bryndle::signalling_bridge {

namespace detail {
class BindingCore;
class HandleCount;
}  // namespace detail

class RtcReceiveController;

class NativeHandle {
 public:
  NativeHandle() = default;
  NativeHandle(std::shared_ptr<detail::BindingCore> binding,
               std::shared_ptr<const detail::HandleCount> count);

  bool isValid() const { return count_ != nullptr; }
  std::uint64_t value() const;
  // The library's hint of the object's size in bytes.
  std::int32_t sizeHint() const;

  // The same object of the library.
  bool operator==(const NativeHandle& other) const { return value() == other.value(); }
  std::size_t hash() const { return std::hash<std::uint64_t>{}(value()); }

 protected:
  // Lends a count with the handle: writes the handle value after raising the count, which
  // the library lowers when it is done with it.
  void writeBorrowed(WireWriter& writer) const;
  const std::shared_ptr<detail::BindingCore>& binding() const;

 private:
  std::shared_ptr<detail::BindingCore> binding_;
  std::shared_ptr<const detail::HandleCount> count_;
};

// One open connection to a signalling server.
class SkSignalingConnection : public NativeHandle {
 public:
  using NativeHandle::NativeHandle;

  // Accepts the offer on this connection with this device's private key and the STUN
  // servers to use; answers the controller of the incoming transfer.
  QCoro::Task<RtcReceiveController> acceptOffer(WsServerSdpMessage offer, QString privateKey,
                                                QStringList stunServers) const;
};

// One incoming WebRTC transfer.
class RtcReceiveController : public NativeHandle {
 public:
  using NativeHandle::NativeHandle;

  Stream<RTCStatus> listenStatus() const;
  QCoro::Task<std::vector<FileDto>> listenFiles() const;
};

QString toString(const SkSignalingConnection& handle);
QString toString(const RtcReceiveController& handle);

}  // namespace bryndle::signalling_bridge
