// Feeds arbitrary bytes to the decoder of every record that arrives from a peer. Decoding may
// refuse the input with a DecodeError; anything else escaping, a sanitizer report, or a record
// that does not survive its own encoding is a fault.

#include "common/model/dto/file_dto.h"
#include "common/model/dto/info_dto.h"
#include "common/model/dto/info_register_dto.h"
#include "common/model/dto/multicast_dto.h"
#include "common/model/dto/prepare_upload_request_dto.h"
#include "common/model/dto/prepare_upload_response_dto.h"
#include "common/model/dto/receive_request_response_dto.h"
#include "common/model/dto/register_dto.h"
#include "core/record_hash.h"
#include "core/record_json.h"
#include "core/record_text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace bryndle;

// Records without a FileDto read back exactly what they wrote; a FileDto re-encodes its type
// from the file name, so only its encoding is exercised.
template <class T, bool RoundTrips>
void decode(const ordered_json& json) {
  try {
    const T record = fromJson<T>(json);
    const std::string text = dumpJson(toJson(record));
    (void)toText(record);
    (void)hashOf(record);
    if constexpr (RoundTrips) {
      if (!(deserialize<T>(text) == record)) std::abort();
    } else {
      (void)deserialize<T>(text);
    }
  } catch (const DecodeError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Text that came from anywhere (a file name on disk) is always written, never thrown on.
  (void)dumpJson(ordered_json(std::string(text)));

  ordered_json json;
  try {
    json = parseJson(text);
  } catch (const DecodeError&) {
    return 0;
  }
  decode<InfoDto, true>(json);
  decode<InfoRegisterDto, true>(json);
  decode<RegisterDto, true>(json);
  decode<MulticastDto, true>(json);
  decode<PrepareUploadResponseDto, true>(json);
  decode<OrderedMap<QString, QString>, true>(json);  // the "1.0" answer to a transfer request
  decode<FileMetadata, false>(json);
  decode<FileDto, false>(json);
  decode<PrepareUploadRequestDto, false>(json);
  decode<ReceiveRequestResponseDto, false>(json);
  return 0;
}
