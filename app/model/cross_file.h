#pragma once

#include "common/model/file_type.h"
#include "core/record.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace bryndle {

// One item chosen for sending. Its content comes from `path`, `bytes` or `asset` (the id of a
// media-library entry).
struct CrossFile {
  QString name{};  // for a folder's file: the folder's name, "/", the relative path
  FileType fileType = FileType::other;
  std::int64_t size = 0;
  std::optional<QByteArray> thumbnail{};
  std::optional<QString> asset{};
  std::optional<QString> path{};
  std::optional<QByteArray> bytes{};
  std::optional<QDateTime> lastModified{};
  std::optional<QDateTime> lastAccessed{};

  // Byte arrays print as their lengths; the file times are left out.
  static constexpr std::array<std::string_view, 2> hiddenInText{"lastModified", "lastAccessed"};

  // The same file on disk: equal paths, an absent path counting as the empty text.
  bool isSameFile(const CrossFile& other) const {
    return path.value_or(QString()) == other.path.value_or(QString());
  }
  bool operator==(const CrossFile&) const = default;
};
BRYNDLE_RECORD(CrossFile, name, fileType, size, thumbnail, asset, path, bytes, lastModified,
               lastAccessed)

}  // namespace bryndle
