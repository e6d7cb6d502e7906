#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "common/util/id_provider.h"

namespace bryndle {

// The task id that marks the hand-over of the content-URI resolver to an upload worker.
inline constexpr std::int64_t kContentStreamResolverTaskId = -1;

// A task with the id under which its results come back.
template <class T>
struct IsolateTask {
  std::int64_t taskId = 0;
  T data;
};

}  // namespace bryndle
