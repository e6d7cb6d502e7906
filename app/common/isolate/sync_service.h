#pragma once

#include "common/isolate/sync_state.h"
#include "core/service.h"

namespace bryndle {

// Makes the given state the worker's current one.
struct UpdateSyncStateAction {
  SyncState state;
  SyncState reduce(const SyncState&) const { return state; }
};

// Inside each worker: the mirrored state that the worker's other services read and watch.
using SyncService = Service<SyncState>;

}  // namespace bryndle
