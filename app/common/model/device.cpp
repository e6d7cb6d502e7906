/*
 * Encodes a discovery method through whichever alternative it holds, refuses to decode one, and
 * shortens a device's peer-supplied texts in place.
 */
#include "common/model/device.h"

#include "common/util/text_bounds.h"

namespace bryndle {

ordered_json bryndleEncodeJson(const DiscoveryMethod& method) {
  return std::visit([](const auto& kind) { return toJson(kind); }, method);
}

DiscoveryMethod bryndleDecodeJson(const ordered_json&, const DiscoveryMethod*) {
  throw DecodeError("Cannot instantiate class DiscoveryMethod, no valid constructor found.");
}

void boundPeerTexts(Device& device) {
  device.version = cutText(device.version, kMaxPeerVersionLength);
  device.fingerprint = cutText(device.fingerprint, kMaxPeerFingerprintLength);
  device.alias = cutText(device.alias, kMaxPeerAliasLength);
  // An absent model stays absent instead of becoming an empty text.
  if (device.deviceModel) device.deviceModel = cutText(*device.deviceModel, kMaxPeerModelLength);
}

}  // namespace bryndle
