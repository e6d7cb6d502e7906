#pragma once

#include "core/ordered_map.h"
#include "core/record.h"

#include <QString>

#include <array>
#include <string_view>

namespace bryndle {

// The "2.1" answer to a transfer request: the receiver's session and one upload token per
// accepted file. A "1.0" peer gets and sends the `files` map alone (toJson of the map).
struct PrepareUploadResponseDto {
  QString sessionId{};
  OrderedMap<QString, QString> files{};  // file id to token

  // Tokens are credentials for the upload route.
  static constexpr std::array<std::string_view, 1> redactedInText{"files"};
  bool operator==(const PrepareUploadResponseDto&) const = default;
};
BRYNDLE_RECORD(PrepareUploadResponseDto, sessionId, files)

}  // namespace bryndle
