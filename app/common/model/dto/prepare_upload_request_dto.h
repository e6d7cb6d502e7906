#pragma once

#include "common/model/dto/file_dto.h"
#include "common/model/dto/info_register_dto.h"
#include "core/ordered_map.h"

namespace bryndle {

// The transfer request: body of `prepare-upload` and of the "1.0" `send-request`. The map's
// keys are file ids; the receiver keys its session by each file's inner `id`.
struct PrepareUploadRequestDto {
  InfoRegisterDto info{};
  OrderedMap<QString, FileDto> files{};

  bool operator==(const PrepareUploadRequestDto&) const = default;
};
BRYNDLE_RECORD(PrepareUploadRequestDto, info, files)

}  // namespace bryndle
