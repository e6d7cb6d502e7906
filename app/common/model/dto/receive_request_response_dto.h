/*
 * Bundles an info record, a session id and an ordered map of file records into one answer,
 * compared field by field.
 */
#pragma once

#include "common/model/dto/file_dto.h"
#include "common/model/dto/info_dto.h"
#include "core/ordered_map.h"

namespace bryndle {

// The share-via-link answer to a browser.
struct ReceiveRequestResponseDto {
  InfoDto info{};
  QString sessionId{};
  OrderedMap<QString, FileDto> files{};

  bool operator==(const ReceiveRequestResponseDto&) const = default;
};
BRYNDLE_RECORD(ReceiveRequestResponseDto, info, sessionId, files)

}  // namespace bryndle
