#pragma once

#include <QList>

#include <optional>

#include "common/isolate/sync_state.h"
#include "provider/isolate/isolate_handlers.h"

namespace bryndle {

// The main thread's record of its workers: the state last published to them and their
// connectors, none until they have been set up. Connectors compare by identity.
struct ParentIsolateState {
  SyncState syncState;
  std::optional<HttpScanDiscoveryConnector> httpScanDiscovery;
  std::optional<HttpTargetDiscoveryConnector> httpTargetDiscovery;
  std::optional<MulticastDiscoveryConnector> multicastDiscovery;
  QList<HttpUploadConnector> httpUpload;

  static ParentIsolateState initial(SyncState syncState) {
    return ParentIsolateState{std::move(syncState), std::nullopt, std::nullopt, std::nullopt, {}};
  }

  // How many uploads the send service runs at once: 2 once the workers are set up.
  int uploadIsolateCount() const { return static_cast<int>(httpUpload.size()); }

  bool operator==(const ParentIsolateState&) const = default;
};

}  // namespace bryndle
