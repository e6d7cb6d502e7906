/*
 * Pins the JSON text of the protocol records and what becomes of a peer's description once it is
 * turned into a Device. Fixtures are decoded, encoded again and compared as text, so key order,
 * spacing and explicit nulls all count. Other tests fix which odd values are converted, which
 * bodies raise DecodeError and how the error names the place. The conversion tests then decode
 * small bodies and pass them to toDevice with a fallback port and https flag, checking which side
 * wins and where long texts are cut.
 */
#include "common/model/dto/info_dto.h"
#include "common/model/dto/multicast_dto.h"
#include "common/model/dto/prepare_upload_request_dto.h"
#include "common/model/dto/prepare_upload_response_dto.h"
#include "common/model/dto/receive_request_response_dto.h"
#include "common/model/dto/register_dto.h"
#include "core/record_text.h"

#include <gtest/gtest.h>

namespace bryndle {
namespace {

// Every wire record written by this program and read back, once as a current ("2.1") peer
// writes it and once as a "1.0" peer does.
struct RoundTrip {
  // Shown in the failure trace, since the template parameter does not appear there.
  const char* name;
  // Must be exactly what the encoder writes, byte for byte, because the comparison is on text and
  // not on parsed JSON.
  const char* current;
  const char* legacy;
};

// A sender marks its files for a "1.0" receiver; decoded files never carry the mark.
template <class Dto>
void markLegacy(Dto& dto) {
  // Decided at compile time: the expression is only type-checked, never run, so an empty map is no
  // problem. Records without files, or whose files map to plain strings as in
  // PrepareUploadResponseDto, skip the whole body.
  if constexpr (requires { dto.files.begin()->second.legacy; }) {
    OrderedMap<QString, FileDto> files;
    // Entries are taken by value, changed and put into a new map in the order they are read, as
    // the text comparison depends on that order.
    for (auto [id, file] : dto.files) {
      file.legacy = true;
      files.insertOrAssign(id, file);
    }
    dto.files = files;
  }
}

template <class Dto>
void expectRoundTrip(const RoundTrip& fixture) {
  SCOPED_TRACE(fixture.name);
  for (const char* json : {fixture.current, fixture.legacy}) {
    Dto decoded = deserialize<Dto>(json);
    // This compares pointers, not characters. It works because the loop runs over the fixture's
    // own two pointers, and it tells which of them is being handled.
    if (json == fixture.legacy) markLegacy(decoded);
    EXPECT_EQ(dumpJson(toJson(decoded)), json);
    // Only the current form is compared as a record: a marked legacy record would differ from a
    // freshly decoded one, which has no mark.
    if (json == fixture.current) {
      EXPECT_EQ(deserialize<Dto>(dumpJson(toJson(decoded))), decoded);
    }
  }
}

TEST(ProtocolMessages, RoundTripInBothProtocolVersions) {
  expectRoundTrip<InfoDto>(
      {"InfoDto",
       R"({"alias":"Nice Pear","version":"2.1","deviceModel":"Windows","deviceType":"desktop",)"
       R"("fingerprint":"ABC","download":false})",
       R"({"alias":"Old Fig","version":"1.0","deviceModel":null,"deviceType":"mobile",)"
       R"("fingerprint":"DEF","download":null})"});
  expectRoundTrip<RegisterDto>(
      {"RegisterDto",
       R"({"alias":"Nice Pear","version":"2.1","deviceModel":"Windows","deviceType":"desktop",)"
       R"("fingerprint":"ABC","port":47258,"protocol":"https","download":false})",
       R"({"alias":"Old Fig","version":"1.0","deviceModel":null,"deviceType":"mobile",)"
       R"("fingerprint":"DEF","port":53317,"protocol":"http","download":null})"});
  // The legacy text has announce as null beside a true announcement, and the null has to be
  // written back, not dropped.
  expectRoundTrip<MulticastDto>(
      {"MulticastDto",
       R"({"alias":"Nice Pear","version":"2.1","deviceModel":"Windows","deviceType":"desktop",)"
       R"("fingerprint":"ABC","port":47258,"protocol":"https","download":false,)"
       R"("announcement":true,"announce":true})",
       R"({"alias":"Old Fig","version":"1.0","deviceModel":null,"deviceType":"mobile",)"
       R"("fingerprint":"DEF","port":null,"protocol":null,"download":null,)"
       R"("announcement":true,"announce":null})"});
  // File f1 has no preview and none is written, so an unset preview is left out, unlike the null
  // fields of info. The legacy text has the bare type "image" where the current one has
  // "image/png", and its file is marked before encoding.
  expectRoundTrip<PrepareUploadRequestDto>(
      {"PrepareUploadRequestDto",
       R"({"info":{"alias":"Nice Pear","version":"2.1","deviceModel":"Windows",)"
       R"("deviceType":"desktop","fingerprint":"ABC","port":47258,"protocol":"https",)"
       R"("download":false},"files":{"f1":{"id":"f1","fileName":"cat.png","size":1234,)"
       R"("fileType":"image/png"},"f2":{"id":"f2","fileName":"note.txt","size":5,)"
       R"("fileType":"text/plain","preview":"hello"}}})",
       R"({"info":{"alias":"Old Fig","version":"1.0","deviceModel":null,"deviceType":"mobile",)"
       R"("fingerprint":"DEF","port":53317,"protocol":"http","download":null},)"
       R"("files":{"f1":{"id":"f1","fileName":"cat.png","size":1234,"fileType":"image"}}})"});
  expectRoundTrip<PrepareUploadResponseDto>({"PrepareUploadResponseDto",
                                             R"({"sessionId":"s1","files":{"f1":"t1","f2":"t2"}})",
                                             R"({"sessionId":"s1","files":{}})"});
  // The second text is not from a "1.0" peer: it covers null info fields and an empty file map,
  // where marking changes nothing.
  expectRoundTrip<ReceiveRequestResponseDto>(
      {"ReceiveRequestResponseDto",
       R"({"info":{"alias":"Nice Pear","version":"2.1","deviceModel":"Windows",)"
       R"("deviceType":"desktop","fingerprint":"ABC","download":true},"sessionId":"1.2.3.4",)"
       R"("files":{"f1":{"id":"f1","fileName":"cat.png","size":1234,"fileType":"image/png"}}})",
       R"({"info":{"alias":"Nice Pear","version":"2.1","deviceModel":null,"deviceType":null,)"
       R"("fingerprint":null,"download":null},"sessionId":"x","files":{}})"});
}

TEST(ProtocolMessages, LegacyAnswerIsTheTokenMapAlone) {
  const OrderedMap<QString, QString> tokens{{QStringLiteral("f1"), QStringLiteral("t1")}};
  EXPECT_EQ(dumpJson(toJson(tokens)), R"({"f1":"t1"})");
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((deserialize<OrderedMap<QString, QString>>(R"({"f1":"t1"})")), tokens);
}

TEST(ProtocolMessages, EmptyOptionalFieldsAreWrittenAsNull) {
  EXPECT_EQ(dumpJson(toJson(InfoDto{.alias = QStringLiteral("a")})),
            R"({"alias":"a","version":null,"deviceModel":null,"deviceType":null,)"
            R"("fingerprint":null,"download":null})");
}

TEST(ProtocolMessages, LenientFieldsConvertTheirValues) {
  // Each value here has an unexpected form: the number 42 becomes text, the text "47258" becomes a
  // port, 1 becomes true and "Desktop" is matched despite its capital.
  const auto dto = deserialize<RegisterDto>(
      R"({"alias":42,"fingerprint":"F","port":"47258","download":1,"deviceType":"Desktop"})");
  EXPECT_EQ(dto.alias, QStringLiteral("42"));
  EXPECT_EQ(dto.port, 47258);
  EXPECT_EQ(dto.download, true);
  EXPECT_EQ(dto.deviceType, DeviceType::desktop);
  // Text that is not a boolean reads as false here and raises no error.
  EXPECT_EQ(
      deserialize<RegisterDto>(R"({"alias":"a","fingerprint":"F","download":"yes"})").download,
      false);
  // The fraction is rounded, not cut off, which would give 47257.
  EXPECT_EQ(deserialize<RegisterDto>(R"({"alias":"a","fingerprint":"F","port":47257.5})").port,
            47258);
}

TEST(ProtocolMessages, RefusesMalformedBodies) {
  // The first member is a label that picks the record type below. The port rows 0, 65536 and -1
  // lie just outside the range 1 to 65535.
  const std::pair<const char*, const char*> cases[] = {
      {"InfoDto", R"({"version":"2.1"})"},
      {"InfoDto", R"("alias")"},
      {"RegisterDto", R"({"alias":"a"})"},
      {"RegisterDto", R"({"alias":"a","fingerprint":"F","port":0})"},
      {"RegisterDto", R"({"alias":"a","fingerprint":"F","port":65536})"},
      {"RegisterDto", R"({"alias":"a","fingerprint":"F","port":-1})"},
      {"RegisterDto", R"({"alias":"a","fingerprint":"F","port":"many"})"},
      {"MulticastDto", R"({"alias":"a"})"},
      {"Request", R"({"files":{}})"},
      {"Request", R"({"info":{"alias":"a"}})"},
      {"Request", R"({"info":{"alias":"a"},"files":[]})"},
      {"Request", R"({"info":{"alias":"a"},"files":{"f":{"id":"f"}}})"},
      {"Request", R"({"info":{"alias":"a","port":1e9},"files":{}})"},
      {"Response", R"({"files":{}})"},
  };
  for (const auto& [kind, json] : cases) {
    const std::string_view record = kind;
    // A label that matches no branch decodes nothing, so its row fails for want of an exception; a
    // new label needs a branch here.
    const auto decode = [&] {
      if (record == "InfoDto") deserialize<InfoDto>(json);
      if (record == "RegisterDto") deserialize<RegisterDto>(json);
      if (record == "MulticastDto") deserialize<MulticastDto>(json);
      if (record == "Request") deserialize<PrepareUploadRequestDto>(json);
      if (record == "Response") deserialize<PrepareUploadResponseDto>(json);
    };
    EXPECT_THROW(decode(), DecodeError) << kind << " " << json;
  }
  // An empty file map is valid, in contrast to the missing map and the array refused above.
  EXPECT_TRUE(
      deserialize<PrepareUploadRequestDto>(R"({"info":{"alias":"a"},"files":{}})").files.empty());
}

TEST(ProtocolMessages, FileErrorCarriesTheChainDownToTheKey) {
  try {
    // A size given as text is refused, although a port given as text is converted. The 0 in the
    // expected message is the file's position in the map, not its key "f".
    deserialize<PrepareUploadRequestDto>(
        R"({"info":{"alias":"a"},"files":{"f":{"id":"f","fileName":"x","size":"9",)"
        R"("fileType":"text"}}})");
    // Reached only if nothing was thrown; without it the test would pass with the message
    // unchecked.
    FAIL() << "decoding should fail";
  } catch (const DecodeError& error) {
    EXPECT_EQ(std::string(error.what()),
              "PrepareUploadRequestDto.files[0].FileDto.size: expected an integer");
  }
}

TEST(ProtocolMessages, TextFormHidesUploadTokens) {
  const PrepareUploadResponseDto response{.sessionId = QStringLiteral("s1"),
                                          .files = {{QStringLiteral("f1"), QStringLiteral("t1")}}};
  // The session id and the file id stay readable; only the token is replaced.
  EXPECT_EQ(toText(response).toStdString(),
            "PrepareUploadResponseDto(sessionId: s1, files: {f1: ***})");
}

TEST(DeviceConversions, ProbedInfoFillsWhatThePeerLeftOut) {
  const auto info = deserialize<InfoDto>(R"({"alias":"Solo"})");
  // InfoDto has no port or protocol, so both come from the arguments. The missing version becomes
  // "1.0", the type desktop, download false and the fingerprint an empty string.
  const Device device = toDevice(info, QStringLiteral("192.168.1.9"), 47258, true,
                                 HttpDiscovery{QStringLiteral("192.168.1.9")});
  EXPECT_EQ(device, (Device{.ip = QStringLiteral("192.168.1.9"),
                            .version = QStringLiteral("1.0"),
                            .port = 47258,
                            .https = true,
                            .fingerprint = QString(),
                            .alias = QStringLiteral("Solo"),
                            .deviceType = DeviceType::desktop,
                            .download = false,
                            .discoveryMethods = {HttpDiscovery{QStringLiteral("192.168.1.9")}}}));
}

TEST(DeviceConversions, AnnouncedServerOrTheFallbacks) {
  // With no port or protocol in the datagram, the arguments 47258 and false are used. The
  // discovery method is added by the conversion itself, as no argument names it.
  const auto datagram = deserialize<MulticastDto>(
      R"({"alias":"M","fingerprint":"F","version":"2.1","deviceType":"mobile"})");
  const Device fromDatagram = toDevice(datagram, QStringLiteral("10.0.0.5"), 47258, false);
  EXPECT_EQ(fromDatagram.port, 47258);
  EXPECT_FALSE(fromDatagram.https);
  EXPECT_EQ(fromDatagram.deviceType, DeviceType::mobile);
  EXPECT_EQ(fromDatagram.discoveryMethods, OrderedSet<DiscoveryMethod>{MulticastDiscovery{}});
  EXPECT_FALSE(fromDatagram.signalingId.has_value());

  const auto upper =
      deserialize<MulticastDto>(R"({"alias":"M","fingerprint":"F","protocol":"HTTP"})");
  EXPECT_TRUE(toDevice(upper, QStringLiteral("10.0.0.5"), 47258, false).https);

  const auto registration = deserialize<RegisterDto>(
      R"({"alias":"R","fingerprint":"F","port":1234,"protocol":"http","download":true})");
  // Announced values win over the arguments: port 1234 over 47258, and "http" over the true passed
  // for https.
  const Device registered = toDevice(registration, QStringLiteral("10.0.0.6"), 47258, true,
                                     HttpDiscovery{QStringLiteral("10.0.0.6")});
  EXPECT_EQ(registered.port, 1234);
  EXPECT_FALSE(registered.https);
  EXPECT_TRUE(registered.download);
  EXPECT_EQ(registered.fingerprint, QStringLiteral("F"));

  const auto sender = deserialize<InfoRegisterDto>(R"({"alias":"S"})");
  // This conversion is given no discovery method, so the set stays empty.
  const Device fromRequest = toDevice(sender, QStringLiteral("10.0.0.7"), 47258, true);
  EXPECT_TRUE(fromRequest.discoveryMethods.empty());
  EXPECT_EQ(fromRequest.fingerprint, QString());
  EXPECT_EQ(fromRequest.version, QStringLiteral("1.0"));
  EXPECT_TRUE(fromRequest.https);
}

}  // namespace
}  // namespace bryndle

namespace bryndle {
namespace {

// Whatever a peer says about itself, what is kept of it is bounded, by every conversion; a
// surrogate pair is never split by the cut.
TEST(DeviceConversions, CutWhatAPeerSaysAboutItselfToTheBounds) {
  // The emoji is four bytes in UTF-8 but two UTF-16 units, and the bound counts those units. After
  // kMaxPeerAliasLength - 1 letters the cut would fall inside the pair, so the whole pair goes and
  // the alias ends one unit short of the bound.
  const std::string alias = std::string(kMaxPeerAliasLength - 1, 'a') + "\xf0\x9f\x98\x80zz";
  const std::string body = R"({"alias":")" + alias + R"(","version":")" + std::string(500, '9') +
                           R"(","deviceModel":")" + std::string(100'000, 'm') +
                           R"(","fingerprint":")" + std::string(100'000, 'F') + R"("})";
  const QString ip = QStringLiteral("10.0.0.7");
  // One body serves all four record types, so a conversion that forgot a bound would fail in the
  // loop below.
  const Device devices[] = {
      toDevice(deserialize<InfoDto>(body), ip, 47258, true, HttpDiscovery{ip}),
      toDevice(deserialize<InfoRegisterDto>(body), ip, 47258, true),
      toDevice(deserialize<RegisterDto>(body), ip, 47258, true, HttpDiscovery{ip}),
      toDevice(deserialize<MulticastDto>(body), ip, 47258, true),
  };
  for (const Device& device : devices) {
    EXPECT_EQ(device.alias, QString(kMaxPeerAliasLength - 1, QLatin1Char('a')));
    EXPECT_EQ(device.version, QString(kMaxPeerVersionLength, QLatin1Char('9')));
    EXPECT_EQ(device.deviceModel, QString(kMaxPeerModelLength, QLatin1Char('m')));
    EXPECT_EQ(device.fingerprint, QString(kMaxPeerFingerprintLength, QLatin1Char('F')));
  }
  // Texts within the bounds are kept as they came.
  const Device small = toDevice(
      deserialize<InfoDto>(R"({"alias":"Ann's phone","deviceModel":"Pixel","fingerprint":"AB"})"),
      ip, 47258, true, HttpDiscovery{ip});
  EXPECT_EQ(small.alias, QStringLiteral("Ann's phone"));
  EXPECT_EQ(small.deviceModel, QStringLiteral("Pixel"));
}

}  // namespace
}  // namespace bryndle
