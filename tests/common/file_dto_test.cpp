/*
 * Checks how a file offer is written to and read from JSON, and the MIME lookups this rests on.
 * Writing takes the MIME type from the file name for current peers and a short type name for
 * legacy ones; reading accepts both forms in the same key. Required fields are read strictly,
 * while unknown keys are skipped. Further tests cover what equality, hashing and the text form
 * leave out, and how file times travel.
 */
#include "common/model/dto/file_dto.h"
#include "common/model/mime_type.h"
#include "core/record_hash.h"
#include "core/record_text.h"

#include <gtest/gtest.h>

namespace bryndle {
namespace {

// Audio and JSON types have no class of their own and end as other. The comparison is
// case-sensitive, so "IMAGE/PNG" is other as well.
TEST(DecodeFromMime, NamesOnlyTheClassesItKnows) {
  const std::pair<const char*, FileType> cases[] = {
      {"image/png", FileType::image},
      {"video/mp4", FileType::video},
      {"text/plain", FileType::text},
      {"application/pdf", FileType::pdf},
      {"application/vnd.android.package-archive", FileType::apk},
      {"audio/mpeg", FileType::other},
      {"application/json", FileType::other},
      {"IMAGE/PNG", FileType::other},
      {"application/octet-stream", FileType::other}};
  for (const auto& [mime, expected] : cases) {
    EXPECT_EQ(decodeFromMime(QString::fromLatin1(mime)), expected) << mime;
  }
}

// An extension is lower-cased before the lookup, but a name without a dot is used as it stands:
// "png" is found, "PNG" is not. With several dots the last part counts, so "BACKUP.TAR.GZ" is
// looked up as "gz". An empty or unknown extension gives application/octet-stream.
TEST(LookupMime, UsesTheLowerCasedLastExtensionOrTheWholeName) {
  const std::pair<const char*, const char*> cases[] = {
      {"app.apk", "application/vnd.android.package-archive"},
      {"photo.avif", "image/avif"},
      {"clip.avi", "video/x-msvideo"},
      {"song.aac", "audio/aac"},
      {"pack.7z", "application/x-7z-compressed"},
      {"BACKUP.TAR.GZ", "application/gzip"},
      {"IMG_0001.JPG", "image/jpeg"},
      {"folder/notes.txt", "text/plain"},
      {"report.pdf", "application/pdf"},
      {"README", "application/octet-stream"},
      {"png", "image/png"},  // no ".": the whole name is the key
      {"PNG", "application/octet-stream"},
      {"archive.", "application/octet-stream"},
      {"movie.unknownext", "application/octet-stream"}};
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(lookupMime(QString::fromUtf8(name)).toStdString(), expected) << name;
  }
}

// The name and the type agree here; tests that need them to differ change one afterwards.
FileDto imageFile() {
  return FileDto{.id = QStringLiteral("f1"),
                 .fileName = QStringLiteral("cat.png"),
                 .size = 1234,
                 .fileType = FileType::image};
}

// The same record gives "image/png" or "image" for fileType depending on its legacy flag, and the
// flag itself is not written. Comparing the dumped text also fixes the order of the keys.
TEST(FileDtoJson, WritesMimeForCurrentPeersAndNamesForLegacyOnes) {
  FileDto file = imageFile();
  EXPECT_EQ(dumpJson(toJson(file)),
            R"({"id":"f1","fileName":"cat.png","size":1234,"fileType":"image/png"})");
  file.legacy = true;
  EXPECT_EQ(dumpJson(toJson(file)),
            R"({"id":"f1","fileName":"cat.png","size":1234,"fileType":"image"})");
  // The MIME type comes from the name, whatever the record's type says.
  file.legacy = false;
  file.fileType = FileType::other;
  EXPECT_EQ(toJson(file)["fileType"], "image/png");
}

// Absent optionals leave no key behind, as the exact texts of the previous test show; here the
// keys follow fileType in a fixed order. The instant 1700000000123 ms is written in UTC with its
// three millisecond digits. File access time is unset and so does not appear.
TEST(FileDtoJson, WritesOptionalFieldsOnlyWhenPresent) {
  FileDto file = imageFile();
  file.hash = QStringLiteral("h");
  file.preview = QStringLiteral("hello");
  file.metadata =
      FileMetadata{.lastModified = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC)};
  EXPECT_EQ(dumpJson(toJson(file)),
            R"({"id":"f1","fileName":"cat.png","size":1234,"fileType":"image/png",)"
            R"("hash":"h","preview":"hello","metadata":{"modified":"2023-11-14T22:13:20.123Z"}})");
}

// A null hash counts as absent and the key "unknown" is ignored. The two times are given in
// different forms, ISO text and whole milliseconds since 1970, and must name the same instant,
// 1704164645006.
TEST(FileDtoJson, ReadsBothProtocolForms) {
  const auto current = deserialize<FileDto>(
      R"({"id":"a","fileName":"clip.mp4","size":10,"fileType":"video/mp4",)"
      R"("hash":null,"preview":"p","metadata":{"modified":"2024-01-02T03:04:05.006Z",)"
      R"("accessed":1704164645006},"unknown":1})");
  EXPECT_EQ(current.fileType, FileType::video);
  EXPECT_EQ(current.preview, QStringLiteral("p"));
  EXPECT_FALSE(current.legacy);
  ASSERT_TRUE(current.metadata.has_value());
  EXPECT_EQ(current.metadata->lastModified, current.metadata->lastAccessed);
  EXPECT_EQ(current.metadata->lastModified->toMSecsSinceEpoch(), 1704164645006);

  const auto legacy =
      deserialize<FileDto>(R"({"id":"a","fileName":"clip","size":10,"fileType":"video"})");
  EXPECT_EQ(legacy.fileType, FileType::video);
  // Reading a short type name does not set the legacy flag; the decoded record says nothing about
  // which protocol the sender speaks.
  EXPECT_FALSE(legacy.legacy);
  EXPECT_EQ(
      deserialize<FileDto>(R"({"id":"a","fileName":"x","size":1,"fileType":"VIDEO"})").fileType,
      FileType::other);
}

// The first four inputs each lack one required key. The size must be a whole JSON number from 0
// up: "1", 1.0, 1e3 and -1 are refused, and so is 18446744073709551615, which doesn't fit a signed
// 64-bit integer. Optional fields may be missing, but a value of the wrong kind is an error, as is
// a time that can't be parsed or is out of range, such as 1e300.
TEST(FileDtoJson, ReadsStrictly) {
  const char* refused[] = {
      R"({"fileName":"x","size":1,"fileType":"text"})",
      R"({"id":"a","size":1,"fileType":"text"})",
      R"({"id":"a","fileName":"x","fileType":"text"})",
      R"({"id":"a","fileName":"x","size":1})",
      R"({"id":1,"fileName":"x","size":1,"fileType":"text"})",
      R"({"id":"a","fileName":"x","size":"1","fileType":"text"})",
      R"({"id":"a","fileName":"x","size":1.0,"fileType":"text"})",
      R"({"id":"a","fileName":"x","size":1e3,"fileType":"text"})",
      R"({"id":"a","fileName":"x","size":-1,"fileType":"text"})",
      R"({"id":"a","fileName":"x","size":18446744073709551615,"fileType":"text"})",
      R"({"id":"a","fileName":"x","size":1,"fileType":3})",
      R"({"id":"a","fileName":"x","size":1,"fileType":"text","hash":5})",
      R"({"id":"a","fileName":"x","size":1,"fileType":"text","preview":true})",
      R"({"id":"a","fileName":"x","size":1,"fileType":"text","metadata":{"modified":"soon"}})",
      R"({"id":"a","fileName":"x","size":1,"fileType":"text","metadata":{"modified":true}})",
      R"({"id":"a","fileName":"x","size":1,"fileType":"text","metadata":{"accessed":1e300}})",
      R"(["id"])",
  };
  for (const char* json : refused) EXPECT_THROW(deserialize<FileDto>(json), DecodeError) << json;
  // Metadata of another kind is no metadata.
  EXPECT_FALSE(deserialize<FileDto>(R"({"id":"a","fileName":"x","size":1,"fileType":"text",)"
                                    R"("metadata":"yesterday"})")
                   .metadata.has_value());
}

// The message carries the record and the key, so a log line shows which field a peer got wrong.
TEST(FileDtoJson, ErrorNamesTheFileAndKey) {
  try {
    deserialize<FileDto>(R"({"id":"a","fileName":"x","size":"12","fileType":"text"})");
    FAIL() << "decoding should fail";
  } catch (const DecodeError& error) {
    EXPECT_EQ(std::string(error.what()), "FileDto.size: expected an integer");
  }
}

// One side has metadata and the other none, yet both the comparison and the hash agree. The legacy
// flag does count.
TEST(FileDtoEquality, IgnoresFileTimes) {
  FileDto a = imageFile();
  FileDto b = imageFile();
  b.metadata = FileMetadata{.lastAccessed = QDateTime::currentDateTimeUtc()};
  EXPECT_EQ(a, b);
  EXPECT_EQ(hashOf(a), hashOf(b));
  b.legacy = true;
  EXPECT_NE(a, b);
}

// The preview can hold the user's own words, and this text form may end up in a log. The size and
// type remain visible.
TEST(FileDtoText, LeavesThePreviewOut) {
  FileDto file = imageFile();
  file.preview = QStringLiteral("private words");
  EXPECT_EQ(toText(file).toStdString(),
            "FileDto(id: f1, fileName: cat.png, size: 1234, fileType: FileType.image)");
}

TEST(FileMetadataJson, LeavesEmptyTimesOut) {
  EXPECT_EQ(dumpJson(toJson(FileMetadata{})), "{}");
  // Zero milliseconds is a real time, the start of 1970, and must not be mistaken for an absent
  // one.
  const FileMetadata modifiedOnly{.lastModified = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)};
  EXPECT_EQ(dumpJson(toJson(modifiedOnly)), R"({"modified":"1970-01-01T00:00:00.000Z"})");
  EXPECT_EQ(fromJson<FileMetadata>(toJson(modifiedOnly)), modifiedOnly);
}

// An offset is applied, so 05:04:05.500+02:00 equals 03:04:05.500Z. A time without a zone is taken
// as local time, and 1.5 milliseconds are rounded to 2 rather than cut to 1.
TEST(FileMetadataJson, ReadsZonesFractionsAndRoundedMilliseconds) {
  const auto withOffset =
      deserialize<FileMetadata>(R"({"modified":"2024-01-02T05:04:05.500+02:00"})");
  EXPECT_EQ(withOffset.lastModified->toMSecsSinceEpoch(),
            QDateTime::fromString(QStringLiteral("2024-01-02T03:04:05.500Z"), Qt::ISODateWithMs)
                .toMSecsSinceEpoch());
  const auto local = deserialize<FileMetadata>(R"({"modified":"2024-01-02T03:04:05"})");
  EXPECT_EQ(local.lastModified->timeSpec(), Qt::LocalTime);
  EXPECT_EQ(deserialize<FileMetadata>(R"({"accessed":1.5})").lastAccessed->toMSecsSinceEpoch(), 2);
}

}  // namespace
}  // namespace bryndle
