#pragma once

#include <optional>

#include "common/isolate/sync_state.h"

namespace bryndle {

// Every message to a worker after the hand-shake: a new state to mirror, or a task. The main
// thread fills exactly one of the two.
template <class T>
struct SendToIsolateData {
  std::optional<SyncState> syncState;
  std::optional<T> data;

  static SendToIsolateData withState(SyncState state) { return {std::move(state), std::nullopt}; }
  static SendToIsolateData withTask(T task) { return {std::nullopt, std::move(task)}; }
};

}  // namespace bryndle
