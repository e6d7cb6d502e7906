#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "core/ordered_map.h"
#include "model/receive_session_state.h"
#include "signalling_bridge/native_handles.h"
#include "signalling_bridge/records.h"

namespace bryndle {

// The signalling servers to connect to, the STUN servers for accepted offers, and the open
// connection of each server under its URL exactly as configured.
struct SignalingState {
  QStringList signalingServers{};
  QStringList stunServers{};
  OrderedMap<QString, signalling_bridge::SkSignalingConnection> connections{};

  bool operator==(const SignalingState&) const = default;
  std::size_t hashCode() const;
  QString toText() const;
};

// One offer that arrived through a signalling server, as the library follows it.
struct WebRTCReceiveState {
  signalling_bridge::SkSignalingConnection connection{};
  signalling_bridge::WsServerSdpMessage offer{};
  std::optional<signalling_bridge::RTCStatus> status{};
  std::optional<signalling_bridge::RtcReceiveController> controller{};
  // Nothing sets it: no transfer follows an offer here.
  std::optional<ReceiveSessionState> sessionState{};

  bool operator==(const WebRTCReceiveState&) const = default;
  std::size_t hashCode() const;
  QString toText() const;
};

}  // namespace bryndle
