#pragma once

#include <variant>

namespace bryndle {

// Announce this device to the multicast group.
struct MulticastAnnouncementTask {};

// Close the listening sockets and bind again with the current state.
struct MulticastRestartListenerTask {};

// What the multicast worker takes, bare: no task id, no result of its own.
using MulticastTask = std::variant<MulticastAnnouncementTask, MulticastRestartListenerTask>;

}  // namespace bryndle
