#pragma once

#include "common/model/device.h"
#include "core/ordered_map.h"
#include "core/ordered_set.h"
#include "core/record.h"

#include <QString>

namespace bryndle {

// One device from two entries: the first's facts, the second's address and signalling id where
// the first has none, and the discovery methods of both (the first's first).
Device merge(const Device& first, const Device& second);

struct NearbyDevicesStateChanges;

// What discovery found.
struct NearbyDevicesState {
  bool runningFavoriteScan = false;
  OrderedSet<QString> runningIps{};       // own addresses whose subnet scan is running
  OrderedMap<QString, Device> devices{};  // found on the local network, by address
  // When each of `devices` was last heard (ms since the epoch), the longest unheard first.
  OrderedMap<QString, qint64> lastHeard{};
  // Listed by signalling servers, by fingerprint; one entry per signalling id.
  OrderedMap<QString, OrderedSet<Device>> signalingDevices{};

  // Every device the list shows: the local ones by address, then the signalling ones by
  // fingerprint, where entries of one fingerprint and alias are merged. Built anew per call.
  OrderedMap<QString, Device> allDevices() const;

  NearbyDevicesState copyWith(const NearbyDevicesStateChanges& changes) const;
  bool operator==(const NearbyDevicesState&) const = default;
};
BRYNDLE_RECORD(NearbyDevicesState, runningFavoriteScan, runningIps, devices, lastHeard,
               signalingDevices)

struct NearbyDevicesStateChanges {
  std::optional<bool> runningFavoriteScan{};
  std::optional<OrderedSet<QString>> runningIps{};
  std::optional<OrderedMap<QString, Device>> devices{};
  std::optional<OrderedMap<QString, qint64>> lastHeard{};
  std::optional<OrderedMap<QString, OrderedSet<Device>>> signalingDevices{};
};
BRYNDLE_CHANGES(NearbyDevicesStateChanges, runningFavoriteScan, runningIps, devices, lastHeard,
                signalingDevices)

inline NearbyDevicesState NearbyDevicesState::copyWith(
    const NearbyDevicesStateChanges& changes) const {
  return applyChanges(*this, changes);
}

}  // namespace bryndle
