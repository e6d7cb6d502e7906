#pragma once

#include <concepts>
#include <cstdint>
#include <optional>

namespace bryndle {

// What both session records share, so that the progress page reads the times without knowing
// the direction: a start and an end in milliseconds since 1970-01-01T00:00:00Z.
template <class T>
concept SessionState = requires(const T& session) {
  { session.startTime } -> std::convertible_to<std::optional<std::int64_t>>;
  { session.endTime } -> std::convertible_to<std::optional<std::int64_t>>;
};

}  // namespace bryndle
