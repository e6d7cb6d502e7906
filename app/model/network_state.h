#pragma once

#include "core/record.h"

#include <QString>

#include <vector>

namespace bryndle {

// This device's own addresses, best first, and whether they have been read yet.
struct NetworkState {
  std::vector<QString> localIps{};
  bool initialized = false;

  bool operator==(const NetworkState&) const = default;
};
BRYNDLE_RECORD(NetworkState, localIps, initialized)

}  // namespace bryndle
