/*
 * Combines local and signalling devices into one map, where a later signalling entry joins or
 * replaces an earlier one of its fingerprint.
 */
#include "model/nearby_devices_state.h"

namespace bryndle {

Device merge(const Device& first, const Device& second) {
  Device merged = first;
  merged.signalingId = first.signalingId ? first.signalingId : second.signalingId;
  merged.ip = first.ip ? first.ip : second.ip;
  for (const auto& method : second.discoveryMethods) merged.discoveryMethods.insert(method);
  return merged;
}

OrderedMap<QString, Device> NearbyDevicesState::allDevices() const {
  OrderedMap<QString, Device> all = devices;
  for (const auto& [fingerprint, group] : signalingDevices) {
    for (const Device& device : group) {
      const Device* entry = all.find(device.fingerprint);
      // The new value is complete before the map changes, so merge() can still read through entry.
      // Aliases A then B leave B's device alone.
      all.insertOrAssign(device.fingerprint,
                         entry && entry->alias == device.alias ? merge(*entry, device) : device);
    }
  }
  return all;
}

}  // namespace bryndle
