/*
 * Compares, hashes, prints and converts the description of one offered file. Encoding picks the
 * form of the file type by the legacy flag, while decoding recognises either form from the text
 * itself. Decoding checks each field as it reads it and throws at the first bad one, so a caller
 * gets a complete record or an error that names the field.
 */
#include "common/model/dto/file_dto.h"

#include "common/model/mime_type.h"
#include "core/record_hash.h"
#include "core/record_text.h"

namespace bryndle {

QString FileDto::lookupMime() const { return bryndle::lookupMime(fileName); }

bool FileDto::operator==(const FileDto& other) const {
  return id == other.id && fileName == other.fileName && size == other.size &&
         fileType == other.fileType && hash == other.hash && preview == other.preview &&
         legacy == other.legacy;
}

// Mixes in the same seven fields that equality compares, so that equal records get equal hashes.
// Change the two together.
std::size_t FileDto::hashCode() const {
  std::size_t seed = 0x46696c65U;
  for (std::size_t part : {hashOf(id), hashOf(fileName), hashOf(size), hashOf(fileType),
                           hashOf(hash), hashOf(preview), hashOf(legacy)}) {
    seed = hash_detail::combine(seed, part);
  }
  return seed;
}

QString FileDto::toText() const {
  // One arg call with all the strings replaces the markers in a single pass. Chained calls would
  // also replace a "%3" that happens to be part of a file name.
  return QStringLiteral("FileDto(id: %1, fileName: %2, size: %3, fileType: %4)")
      .arg(id, fileName, QString::number(size), bryndle::toText(fileType));
}

ordered_json bryndleEncodeJson(const FileDto& file) {
  ordered_json object = ordered_json::object();
  object["id"] = file.id.toStdString();
  object["fileName"] = file.fileName.toStdString();
  object["size"] = file.size;
  // For a current peer the MIME type is looked up from the file name, and the stored file type is
  // not consulted.
  object["fileType"] =
      file.legacy ? toJson(file.fileType) : ordered_json(file.lookupMime().toStdString());
  if (file.hash) object["hash"] = file.hash->toStdString();
  if (file.preview) object["preview"] = file.preview->toStdString();
  if (file.metadata) object["metadata"] = toJson(*file.metadata);
  return object;
}

namespace {

// A key that is absent or null is reported as "missing", a value of another type, such as 5, as
// "expected text". The returned reference points into the object and is valid only as long as that
// is.
const std::string& strictText(const ordered_json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    throw DecodeError(found == object.end() || found->is_null() ? "missing" : "expected text")
        .within(key);
  }
  return found->get_ref<const std::string&>();
}

std::optional<QString> strictOptionalText(const ordered_json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw DecodeError("expected text").within(key);
  return QString::fromStdString(found->get_ref<const std::string&>());
}

}  // namespace

FileDto bryndleDecodeJson(const ordered_json& value, const FileDto*) {
  try {
    if (!value.is_object()) throw DecodeError("expected an object");
    FileDto file;
    const QString type = QString::fromStdString(strictText(value, "fileType"));
    // A slash marks a MIME type: "image/png" goes through the MIME lookup, while a text without
    // one is read as the name of a file type.
    if (type.contains(QLatin1Char('/'))) {
      file.fileType = decodeFromMime(type);
    } else {
      file.fileType = fromJson<FileType>(ordered_json(type.toStdString()));
    }
    file.id = QString::fromStdString(strictText(value, "id"));
    file.fileName = QString::fromStdString(strictText(value, "fileName"));
    auto size = value.find("size");
    if (size == value.end() || size->is_null()) throw DecodeError("missing").within("size");
    if (!size->is_number_integer()) throw DecodeError("expected an integer").within("size");
    // A number above the signed 64-bit maximum, such as 9223372036854775808, would turn negative
    // in the conversion below, so it is refused first with its own message.
    if (size->is_number_unsigned() &&
        size->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      throw DecodeError("integer out of range").within("size");
    }
    file.size = size->get<std::int64_t>();
    if (file.size < 0) throw DecodeError("negative size").within("size");
    file.hash = strictOptionalText(value, "hash");
    file.preview = strictOptionalText(value, "preview");
    // Metadata that is absent or not an object is ignored, but an object that fails to decode
    // rejects the whole file.
    if (auto metadata = value.find("metadata"); metadata != value.end() && metadata->is_object()) {
      try {
        file.metadata = fromJson<FileMetadata>(*metadata);
      } catch (const DecodeError& error) {
        throw error.within("metadata");
      }
    }
    file.legacy = false;
    return file;
  } catch (const DecodeError& error) {
    throw error.within("FileDto");
  }
}

}  // namespace bryndle
