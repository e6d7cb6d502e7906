// Feeds arbitrary bytes to the transfer request's streaming reader and to the tree it stands
// in for: both must give the same record or the same error. Anything else escaping, a
// sanitizer report, or a difference is a fault.

#include "common/model/dto/prepare_upload_request_reader.h"
#include "core/record_json.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace bryndle;
  const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  std::string treeError;
  std::optional<PrepareUploadRequestDto> fromTree;
  try {
    fromTree = fromJson<PrepareUploadRequestDto>(parseJson(QString::fromUtf8(body).toStdString()));
  } catch (const DecodeError& error) {
    treeError = error.what();
  }
  std::string readError;
  std::optional<PrepareUploadRequestDto> read;
  try {
    read = readPrepareUploadRequest(body);
  } catch (const DecodeError& error) {
    readError = error.what();
  }
  if (fromTree.has_value() != read.has_value()) std::abort();
  if (fromTree && (!(*fromTree == *read) || fromTree->files.keys() != read->files.keys())) {
    std::abort();
  }
  if (!fromTree && treeError != readError) std::abort();
  return 0;
}
