#include "common/model/dto/prepare_upload_request_reader.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "support/process_memory.h"

namespace bryndle {
namespace {

// What decoding the whole tree gives: the record or the error's text.
std::variant<PrepareUploadRequestDto, std::string> throughTree(const QByteArray& body) {
  try {
    return fromJson<PrepareUploadRequestDto>(parseJson(QString::fromUtf8(body).toStdString()));
  } catch (const DecodeError& error) {
    return std::string(error.what());
  }
}

std::variant<PrepareUploadRequestDto, std::string> streamed(const QByteArray& body) {
  try {
    return readPrepareUploadRequest(body);
  } catch (const DecodeError& error) {
    return std::string(error.what());
  }
}

const QByteArray kInfo = R"("info":{"alias":"Phone","fingerprint":"F","port":50000})";
const QByteArray kFile = R"({"id":"a","fileName":"a.txt","size":3,"fileType":"text/plain"})";
const QByteArray kOtherFile = R"({"id":"b","fileName":"b.png","size":9,"fileType":"image"})";

QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// The streaming reader gives what the tree gave, for valid requests and for every way one can
// be invalid: the same records, or the same error naming the same record, key and index.
TEST(PrepareUploadRequestReader, AgreesWithTheTreeOnValidAndInvalidRequests) {
  const QByteArray cases[] = {
      "{" + kInfo + R"(,"files":{"a":)" + kFile + "}}",
      R"({"files":{"a":)" + kFile + "}," + kInfo + "}",
      "{" + kInfo + R"(,"files":{"a":)" + kFile + R"(,"b":)" + kOtherFile + "}}",
      "{" + kInfo +
          R"(,"files":{"a":{"id":"a","fileName":"x/y.txt","size":1,"fileType":"text","hash":"h",)"
          R"("preview":"Hi","metadata":{"modified":"2024-05-01T10:11:12.000Z","accessed":5}}}})",
      // Unknown members anywhere, nested, holding keys named like ours.
      R"({"x":{"files":{"z":1},"info":[1,{"a":null}]},)" + kInfo + R"(,"files":{"a":)" + kFile +
          R"(},"y":[[[]]],"z":"s"})",
      // Repeated keys: the last value wins, in the first one's place.
      "{" + kInfo + R"(,"files":{"a":)" + kFile + R"(,"b":)" + kOtherFile + R"(,"a":)" +
          kOtherFile + "}}",
      "{" + kInfo + R"(,"files":{"a":5,"b":)" + kOtherFile + R"(,"a":)" + kFile + "}}",
      "{" + kInfo + R"(,"files":{"a":)" + kFile + R"(,"a":{"id":"a"}}})",
      "{" + kInfo + R"(,"files":{"a":)" + kFile + R"(},"files":null})",
      "{" + kInfo + R"(,"files":null,"files":{"a":)" + kFile + "}}",
      R"({"info":5,)" + kInfo + R"(,"files":{"a":)" + kFile + "}}",
      "{" + kInfo + R"(,"files":{"a":)" + kFile + R"(},"info":null})",
      // Keys that differ from the inner id.
      "{" + kInfo + R"(,"files":{"k1":)" + kFile + R"(,"k2":)" + kFile + "}}",
      // Empty and missing parts.
      "{" + kInfo + R"(,"files":{}})",
      R"({"files":{"a":)" + kFile + "}}",
      R"({"info":null,"files":{"a":)" + kFile + "}}",
      R"({"info":[],"files":{"a":)" + kFile + "}}",
      R"({"info":{"fingerprint":"F"},"files":{"a":)" + kFile + "}}",
      R"({"info":{"alias":"P","port":0},"files":{"a":)" + kFile + "}}",
      "{" + kInfo + "}",
      "{" + kInfo + R"(,"files":null})",
      "{" + kInfo + R"(,"files":[)" + kFile + "]}",
      "{" + kInfo + R"(,"files":"a"})",
      // Files that are not valid FileDtos, and the index of the first one.
      "{" + kInfo + R"(,"files":{"a":null}})",
      "{" + kInfo + R"(,"files":{"a":7}})",
      "{" + kInfo + R"(,"files":{"a":)" + kFile +
          R"(,"b":{"id":"b","fileName":"b","fileType":"text/plain"}}})",
      "{" + kInfo + R"(,"files":{"a":{"id":"a","fileName":"a","size":-1,"fileType":"text"}}})",
      "{" + kInfo + R"(,"files":{"a":{"id":"a","fileName":"a","size":1.5,"fileType":"text"}}})",
      "{" + kInfo +
          R"(,"files":{"a":{"id":"a","fileName":"a","size":18446744073709551615,"fileType":"x"}}})",
      "{" + kInfo + R"(,"files":{"a":{"id":1,"fileName":"a","size":1,"fileType":"text"}}})",
      "{" + kInfo + R"(,"files":{"a":{"id":"a","fileName":"a","size":1}}})",
      "{" + kInfo +
          R"(,"files":{"a":{"id":"a","fileName":"a","size":1,"fileType":"t","preview":3}}})",
      // Both parts broken: the sender's description is named first, as the tree does.
      R"({"info":{},"files":{"a":7}})",
      // Not a request at all, or not JSON.
      "[]",
      "\"text\"",
      "null",
      "",
      "{",
      "{" + kInfo + R"(,"files":{"a":)" + kFile + "}} x",
      "{" + kInfo + R"(,"files":{"a":)" + kFile + "},}",
      R"({"info":{"alias":"\ud800"},"files":{}})",
      // Numbers out of range and nesting past the limit, anywhere.
      R"({"n":1e400,)" + kInfo + R"(,"files":{"a":)" + kFile + "}}",
      R"({"deep":)" + nested(63) + "," + kInfo + R"(,"files":{"a":)" + kFile + "}}",
      R"({"deep":)" + nested(64) + "," + kInfo + R"(,"files":{"a":)" + kFile + "}}",
      "{" + kInfo + R"(,"files":{"a":{"id":"a","fileName":"a","size":1,"fileType":"t","m":)" +
          nested(61) + "}}}",
      "{" + kInfo + R"(,"files":{"a":{"id":"a","fileName":"a","size":1,"fileType":"t","m":)" +
          nested(62) + "}}}",
      // Broken UTF-8 reads as U+FFFD; a byte order mark is skipped; a NUL is a NUL.
      "{" + kInfo + R"(,"files":{"a":{"id":"a","fileName":"caf)" + QByteArray("\xe9\xff") +
          R"(","size":1,"fileType":"text"}}})",
      "{" + kInfo + R"(,"files":{"a":{"id":"a","fileName":")" + QByteArray("\xed\xa0\x80") +
          R"(","size":1,"fileType":"text"}}})",
      "\xef\xbb\xbf{" + kInfo + R"(,"files":{"a":)" + kFile + "}}",
      "\xef\xbb\xbf{",
      "{" + kInfo + R"(,"files":{"a":{"id":"a","fileName":"a\u0000b","size":1,"fileType":"t"}}})",
      QByteArray("{\"a\":\"\0\"}", 9),
  };
  for (const QByteArray& body : cases) {
    SCOPED_TRACE(body.left(200).toStdString());
    const auto expected = throughTree(body);
    const auto actual = streamed(body);
    ASSERT_EQ(expected.index(), actual.index())
        << (expected.index() == 1 ? std::get<1>(expected) : std::get<1>(actual));
    if (expected.index() == 1) {
      EXPECT_EQ(std::get<1>(actual), std::get<1>(expected));
    } else {
      const auto& want = std::get<0>(expected);
      const auto& got = std::get<0>(actual);
      EXPECT_EQ(got, want);
      EXPECT_EQ(got.files.keys(), want.files.keys());  // in the same order
    }
  }
}

// A request offering 100,000 files is read with a small multiple of its size beside it, most
// of it the records themselves (six times the body here); through its tree it took fourteen.
TEST(PrepareUploadRequestReader, ReadsManyFilesWithoutATreeOfThem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer keeps freed memory in quarantine";
#else
  QByteArray body = "{" + kInfo + R"(,"files":{)";
  constexpr int kFiles = 100'000;
  for (int i = 0; i < kFiles; ++i) {
    const QByteArray id = QByteArray::number(i, 16).rightJustified(8, '0');
    if (i > 0) body += ',';
    body += '"' + id + R"(":{"id":")" + id + R"(","fileName":"photo-)" + QByteArray::number(i) +
            R"(.jpg","size":123456,"fileType":"image/jpeg"})";
  }
  body += "}}";
  ASSERT_TRUE(test::resetPeakRss());
  const qint64 before = test::currentRssKiB();
  const PrepareUploadRequestDto dto = readPrepareUploadRequest(body);
  const qint64 grown = test::peakRssKiB() - before;

  ASSERT_EQ(dto.files.size(), static_cast<std::size_t>(kFiles));
  const qint64 bodyKiB = body.size() / 1024;
  EXPECT_LT(grown, 8 * bodyKiB) << "peak grew by " << grown << " KiB for a body of " << bodyKiB
                                << " KiB";
#endif
}

}  // namespace
}  // namespace bryndle
