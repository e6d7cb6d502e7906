#pragma once

#include "core/ordered_set.h"
#include "core/record.h"
#include "core/record_json.h"

#include <QString>

#include <optional>
#include <variant>

namespace bryndle {

enum class DeviceType { mobile, desktop, web, headless, server };
BRYNDLE_ENUM(DeviceType, mobile, desktop, web, headless, server)
// A peer announcing a type we do not know (wrong case, a number) is shown as a desktop.
inline constexpr DeviceType enumFallback(const DeviceType*) { return DeviceType::desktop; }

enum class ProtocolType { http, https };
BRYNDLE_ENUM(ProtocolType, http, https)
// Only the exact text "http" means plain HTTP.
inline constexpr ProtocolType enumFallback(const ProtocolType*) { return ProtocolType::https; }

// Heard on the multicast group.
struct MulticastDiscovery {
  bool operator==(const MulticastDiscovery&) const = default;
};
BRYNDLE_RECORD(MulticastDiscovery)

// Answered an HTTP probe at, or registered itself from, this address.
struct HttpDiscovery {
  QString ip{};
  bool operator==(const HttpDiscovery&) const = default;
};
BRYNDLE_RECORD(HttpDiscovery, ip)

// Listed by the signalling server configured under this URL text.
struct SignalingDiscovery {
  QString signalingServer{};
  bool operator==(const SignalingDiscovery&) const = default;
};
BRYNDLE_RECORD(SignalingDiscovery, signalingServer)

// How a device was found; equal when of the same kind with equal fields.
using DiscoveryMethod = std::variant<MulticastDiscovery, HttpDiscovery, SignalingDiscovery>;

// Discovery methods are never read from JSON; the attempt fails like any decoding error.
ordered_json bryndleEncodeJson(const DiscoveryMethod& method);
DiscoveryMethod bryndleDecodeJson(const ordered_json& value, const DiscoveryMethod*);

// A peer as this program knows it. Never exchanged as JSON; a changed device is built anew.
struct Device {
  std::optional<QString> signalingId{};
  std::optional<QString> ip{};
  QString version = QStringLiteral("1.0");
  int port = -1;  // -1 while unknown
  bool https = true;
  QString fingerprint{};
  QString alias{};
  std::optional<QString> deviceModel{};
  DeviceType deviceType = DeviceType::desktop;
  bool download = false;
  OrderedSet<DiscoveryMethod> discoveryMethods{};

  bool operator==(const Device&) const = default;
};
BRYNDLE_RECORD(Device, signalingId, ip, version, port, https, fingerprint, alias, deviceModel,
               deviceType, download, discoveryMethods)

// What this program keeps of the texts a peer says about itself, in UTF-16 units. Real peers
// stay far below: an alias is a name typed on a phone (our own generated ones are about 20),
// a model a system's name, a fingerprint 64 hexadecimal digits, a version "2.1". A peer past
// them is cut, not refused: it is still listed, under the first part of what it sent.
inline constexpr qsizetype kMaxPeerAliasLength = 256;
inline constexpr qsizetype kMaxPeerModelLength = 256;
inline constexpr qsizetype kMaxPeerFingerprintLength = 128;
inline constexpr qsizetype kMaxPeerVersionLength = 32;

// Cuts the texts of a device built from what a peer sent to the bounds above. Every
// conversion from a peer's message (register, info answers, multicast, transfer requests,
// signalling) ends with it, so that nothing kept from a peer (nearby devices, sessions,
// favourites, history) can be larger.
void boundPeerTexts(Device& device);

}  // namespace bryndle
