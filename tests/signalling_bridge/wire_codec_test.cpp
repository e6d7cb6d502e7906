#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "signalling_bridge/records.h"
#include "signalling_bridge/value_codec.h"

namespace bryndle::signalling_bridge {
namespace {

// Hand-written from the layout: little-endian int32 counts and tags, one presence byte per
// optional, UUIDs as a 16-byte list. Spaces only group the fields.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }

const QUuid kId = QUuid::fromString(QStringLiteral("00112233-4455-6677-8899-aabbccddeeff"));

ClientInfo client() {
  return ClientInfo{kId,          QStringLiteral("\u00e9"), QStringLiteral("2.1"),
                    std::nullopt, DeviceType::server,       QStringLiteral("f0")};
}
// id, alias "é", version "2.1", no model, type server (4), fingerprint "f0"
constexpr const char* kClientHex =
    "10000000 00112233445566778899aabbccddeeff"
    "02000000 c3a9"
    "03000000 322e31"
    "00"
    "01 04000000"
    "02000000 6630";

struct GoldenCase {
  const char* name;
  std::function<QByteArray()> encode;
  std::function<bool(const QByteArray&)> decodesBack;
  QByteArray golden;
};

template <class T>
GoldenCase golden(const char* name, T value, QByteArray bytes) {
  return GoldenCase{name, [value] { return encodeWhole(value); },
                    [value](const QByteArray& input) { return decodeWhole<T>(input) == value; },
                    std::move(bytes)};
}

std::vector<GoldenCase> goldenCases() {
  FileDto file{QStringLiteral("1"),
               QStringLiteral("a.txt"),
               5,
               QStringLiteral("text/plain"),
               std::nullopt,
               QStringLiteral("hi"),
               FileMetadata{std::nullopt, QStringLiteral("t")}};
  FileDto bare{QStringLiteral("2"),   QStringLiteral("b"), 0x0102030405060708ULL,
               QStringLiteral("x/y"), QStringLiteral("h"), std::nullopt,
               std::nullopt};
  return {
      golden("ProposingClientInfoWithDefaultVersion",
             ProposingClientInfo{QStringLiteral("Ab"), QStringLiteral("2.1"), std::nullopt,
                                 DeviceType::desktop},
             hex("02000000 4162  03000000 322e31  00  01 01000000")),
      golden(
          "ProposingClientInfoWithModelOnly",
          ProposingClientInfo{QString(), QStringLiteral("2.1"), QStringLiteral("X"), std::nullopt},
          hex("00000000  03000000 322e31  01 01000000 58  00")),
      golden("ClientInfo", client(), hex(kClientHex)),
      golden("HelloWithNoPeers", WsServerMessage{WsServerMessage::hello{client(), {}}},
             hex("00000000") + hex(kClientHex) + hex("00000000")),
      golden("HelloWithOnePeer", WsServerMessage{WsServerMessage::hello{client(), {client()}}},
             hex("00000000") + hex(kClientHex) + hex("01000000") + hex(kClientHex)),
      golden("Join", WsServerMessage{WsServerMessage::join{client()}},
             hex("01000000") + hex(kClientHex)),
      golden("Update", WsServerMessage{WsServerMessage::update{client()}},
             hex("02000000") + hex(kClientHex)),
      golden("Left", WsServerMessage{WsServerMessage::left{kId}},
             hex("03000000  10000000 00112233445566778899aabbccddeeff")),
      golden("Offer",
             WsServerMessage{WsServerMessage::offer{
                 WsServerSdpMessage{client(), QStringLiteral("a"), QString()}}},
             hex("04000000") + hex(kClientHex) + hex("01000000 61  00000000")),
      golden("Answer",
             WsServerMessage{WsServerMessage::answer{
                 WsServerSdpMessage{client(), QString(), QStringLiteral("b")}}},
             hex("05000000") + hex(kClientHex) + hex("00000000  01000000 62")),
      golden("ServerError", WsServerMessage{WsServerMessage::error{0x1234}}, hex("06000000 3412")),
      golden("StatusSdpExchanged", RTCStatus{RTCStatus::sdpExchanged{}}, hex("00000000")),
      golden("StatusTooManyAttempts", RTCStatus{RTCStatus::tooManyAttempts{}}, hex("03000000")),
      golden("StatusFinished", RTCStatus{RTCStatus::finished{}}, hex("06000000")),
      golden("StatusError", RTCStatus{RTCStatus::error{QStringLiteral("x")}},
             hex("07000000 01000000 78")),
      golden("KeyPair", KeyPair{QStringLiteral("k"), QStringLiteral("p")},
             hex("01000000 6b  01000000 70")),
      golden("FileDtoWithPreviewAndMetadata", file,
             hex("01000000 31  05000000 612e747874  0500000000000000"
                 "0a000000 746578742f706c61696e  00  01 02000000 6869  01 00 01 01000000 74")),
      golden("FileDtoWithHashOnly", bare,
             hex("01000000 32  01000000 62  0807060504030201  03000000 782f79"
                 "01 01000000 68  00  00")),
      golden("EmptyFileList", std::vector<FileDto>{}, hex("00000000")),
      golden("FileListOfTwo", std::vector<FileDto>{bare, bare},
             hex("02000000") + hex("01000000 32  01000000 62  0807060504030201  03000000 782f79"
                                   "01 01000000 68  00  00")
                                   .repeated(2)),
      golden("TextList", QStringList{QStringLiteral("stun:a"), QString()},
             hex("02000000  06000000 7374756e3a61  00000000")),
  };
}

class WireCodecGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(WireCodecGolden, EncodesToTheHandWrittenBytesAndDecodesBack) {
  if constexpr (std::endian::native != std::endian::little)
    GTEST_SKIP() << "vectors are little-endian";
  const auto& c = GetParam();
  EXPECT_EQ(c.encode().toHex(' '), c.golden.toHex(' '));
  EXPECT_TRUE(c.decodesBack(c.golden));
}

// Every shorter prefix of a valid buffer is a truncated one and must fail cleanly.
TEST_P(WireCodecGolden, EveryTruncatedBufferFailsToDecode) {
  const auto& c = GetParam();
  for (qsizetype length = 0; length < c.golden.size(); ++length) {
    EXPECT_THROW(c.decodesBack(c.golden.first(length)), WireDecodeError)
        << "prefix of " << length << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Values, WireCodecGolden, ::testing::ValuesIn(goldenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WireCodec, AbsentOptionalCostsOneZeroByteAndEmptyListItsCount) {
  EXPECT_EQ(encodeWhole(std::optional<QString>()), hex("00"));
  EXPECT_EQ(encodeWhole(std::optional<FileMetadata>()), hex("00"));
  EXPECT_EQ(encodeWhole(std::vector<ClientInfo>{}), hex("00000000"));
}

TEST(WireCodec, HelloWithNoPeersDecodesToAnEmptyList) {
  const auto message =
      decodeWhole<WsServerMessage>(hex("00000000") + hex(kClientHex) + hex("00000000"));
  const auto* hello = std::get_if<WsServerMessage::hello>(&message.value);
  ASSERT_NE(hello, nullptr);
  EXPECT_TRUE(hello->peers.empty());
}

TEST(WireCodec, UuidUsesTheFirstSixteenBytesOfALongerList) {
  const auto message =
      decodeWhole<WsServerMessage>(hex("03000000  12000000 00112233445566778899aabbccddeeff eeee"));
  EXPECT_EQ(message, (WsServerMessage{WsServerMessage::left{kId}}));
}

struct BadBuffer {
  const char* name;
  std::function<void(const QByteArray&)> decode;
  const char* bytes;
  const char* messagePart;
};

template <class T>
std::function<void(const QByteArray&)> as() {
  return [](const QByteArray& bytes) { decodeWhole<T>(bytes); };
}

class WireCodecRejects : public ::testing::TestWithParam<BadBuffer> {};

TEST_P(WireCodecRejects, WithAClearError) {
  const auto& c = GetParam();
  try {
    c.decode(hex(c.bytes));
    FAIL() << "decoded a bad buffer";
  } catch (const WireDecodeError& error) {
    EXPECT_TRUE(error.message().contains(QLatin1String(c.messagePart))) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, WireCodecRejects,
    ::testing::Values(
        BadBuffer{"ServerMessageTagSeven", as<WsServerMessage>(), "07000000",
                  "Unknown WsServerMessage tag 7"},
        BadBuffer{"ServerMessageNegativeTag", as<WsServerMessage>(), "ffffffff", "tag -1"},
        BadBuffer{"StatusTagEight", as<RTCStatus>(), "08000000", "Unknown RTCStatus tag 8"},
        BadBuffer{"DeviceTypeFive", as<ProposingClientInfo>(),
                  "00000000 03000000322e31 00 01 05000000", "DeviceType index 5"},
        BadBuffer{"DeviceTypeNegative", as<ProposingClientInfo>(),
                  "00000000 03000000322e31 00 01 ffffffff", "DeviceType index -1"},
        BadBuffer{"Utf8BrokenSequence", as<QString>(), "02000000 c328", "Malformed UTF-8"},
        BadBuffer{"Utf8Overlong", as<QString>(), "02000000 c080", "Malformed UTF-8"},
        BadBuffer{"Utf8Surrogate", as<QString>(), "03000000 eda080", "Malformed UTF-8"},
        BadBuffer{"Utf8BeyondUnicode", as<QString>(), "04000000 f4908080", "Malformed UTF-8"},
        BadBuffer{"Utf8CutOff", as<QString>(), "01000000 e2", "Malformed UTF-8"},
        BadBuffer{"Utf8LoneContinuation", as<QString>(), "01000000 80", "Malformed UTF-8"},
        BadBuffer{"Utf8InsideARecord", as<KeyPair>(), "01000000 ff 00000000", "Malformed UTF-8"},
        BadBuffer{"ShortUuid", as<WsServerMessage>(),
                  "03000000 0f000000 00112233445566778899aabbccddee", "not 16"},
        BadBuffer{"NegativeCount", as<QString>(), "ffffffff", "Negative count"},
        BadBuffer{"CountBeyondTheBuffer", as<QString>(), "05000000 6162", "exceeds"},
        BadBuffer{"HugeListCount", as<std::vector<FileDto>>(), "ffffff7f", "exceeds"},
        BadBuffer{"PresenceByteTwo", as<std::optional<QString>>(), "02", "Invalid boolean"},
        BadBuffer{"TrailingBytes", as<RTCStatus>(), "06000000 00", "unexpected bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Validation, AcceptsWellFormedText) {
  for (const char* valid : {"", "41", "c3a9", "e282ac", "f09f9880", "00", "f48fbfbf"}) {
    EXPECT_TRUE(isValidUtf8(hex(valid))) << valid;
  }
}

TEST(SignallingRecords, TextFormsNameTheFamilyVariantAndFields) {
  EXPECT_EQ(toString(WsServerMessage{WsServerMessage::left{kId}}),
            QStringLiteral("WsServerMessage.left(peerId: 00112233-4455-6677-8899-aabbccddeeff)"));
  EXPECT_EQ(toString(RTCStatus{RTCStatus::finished{}}), QStringLiteral("RTCStatus.finished()"));
  EXPECT_EQ(toString(RTCStatus{RTCStatus::error{QStringLiteral("boom")}}),
            QStringLiteral("RTCStatus.error(boom)"));
  EXPECT_EQ(toString(WsServerMessage{WsServerMessage::hello{client(), {}}}),
            QStringLiteral("WsServerMessage.hello(client: ClientInfo(id: "
                           "00112233-4455-6677-8899-aabbccddeeff, alias: \u00e9, version: 2.1, "
                           "deviceModel: null, deviceType: DeviceType.server, fingerprint: f0), "
                           "peers: ())"));
}

TEST(SignallingRecords, KeyPairTextNeverShowsThePrivateKey) {
  const KeyPair pair{QStringLiteral("-----BEGIN PRIVATE KEY-----secret"), QStringLiteral("pub")};
  EXPECT_FALSE(toString(pair).contains(QStringLiteral("secret")));
  EXPECT_TRUE(toString(pair).contains(QStringLiteral("pub")));
}

TEST(SignallingRecords, EqualValuesHashEquallyAndOrderMatters) {
  ClientInfo other = client();
  other.alias = QStringLiteral("other");
  const WsServerMessage a{WsServerMessage::hello{client(), {client(), other}}};
  const WsServerMessage b{WsServerMessage::hello{client(), {client(), other}}};
  const WsServerMessage reversed{WsServerMessage::hello{client(), {other, client()}}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(hashValue(a), hashValue(b));
  EXPECT_NE(a, reversed);
  // The same fields under another variant are another value.
  EXPECT_NE((WsServerMessage{WsServerMessage::join{client()}}),
            (WsServerMessage{WsServerMessage::update{client()}}));
  EXPECT_NE(hashValue(WsServerMessage{WsServerMessage::join{client()}}),
            hashValue(WsServerMessage{WsServerMessage::update{client()}}));
}

}  // namespace
}  // namespace bryndle::signalling_bridge
