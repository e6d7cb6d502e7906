#pragma once

#include "common/isolate/sync_state.h"
#include "common/util/logger.h"

namespace bryndle {

// What a worker starts with: the state to mirror and the main thread's log level at the time.
struct InitialData {
  SyncState syncState;
  LogLevel logLevel = LogLevel::Info;
};

}  // namespace bryndle
