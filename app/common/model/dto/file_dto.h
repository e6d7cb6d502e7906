#pragma once

#include "common/model/file_type.h"
#include "core/record.h"
#include "core/record_json.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace bryndle {

// A file's times. The one record that leaves empty fields out of its JSON and whose keys
// differ from its field names.
struct FileMetadata {
  std::optional<QDateTime> lastModified{};
  std::optional<QDateTime> lastAccessed{};

  static constexpr bool omitEmptyFields = true;
  static std::string_view jsonKey(std::string_view field) {
    return field == "lastModified" ? "modified" : "accessed";
  }
  bool operator==(const FileMetadata&) const = default;
};
BRYNDLE_RECORD(FileMetadata, lastModified, lastAccessed)

// One offered file on the wire. Its codec is written by hand and strict: `fileType` travels
// as a MIME type between current peers and as the FileType name towards "1.0" peers.
struct FileDto {
  QString id{};
  QString fileName{};  // may hold "/" when a folder was sent
  std::int64_t size = 0;
  FileType fileType = FileType::other;
  std::optional<QString> hash{};
  std::optional<QString> preview{};  // the whole text of a single message
  std::optional<FileMetadata> metadata{};
  bool legacy = false;  // not on the wire: write `fileType` by name for a "1.0" receiver

  // The MIME type for `fileName` (common/model/mime_type.h).
  QString lookupMime() const;

  // File times take no part: the same file offered twice is the same offer.
  bool operator==(const FileDto& other) const;
  std::size_t hashCode() const;
  // Leaves the preview out: it is a private message.
  QString toText() const;
};

ordered_json bryndleEncodeJson(const FileDto& file);
FileDto bryndleDecodeJson(const ordered_json& value, const FileDto*);

}  // namespace bryndle
