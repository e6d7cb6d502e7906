#pragma once

// The values that cross between the application and the native signalling library. They
// are the binding's own: FileDto, FileMetadata and DeviceType here are not the shared
// records of the same names.

#include <QString>
#include <QUuid>

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace bryndle::signalling_bridge {

// Travels as its index.
enum class DeviceType { mobile, desktop, web, headless, server };
BOOST_DESCRIBE_ENUM(DeviceType, mobile, desktop, web, headless, server)

// This device, as it introduces itself to a signalling server.
struct ProposingClientInfo {
  static constexpr const char* kTypeName = "ProposingClientInfo";
  QString alias;
  QString version = QStringLiteral("2.1");
  std::optional<QString> deviceModel;
  std::optional<DeviceType> deviceType;
  bool operator==(const ProposingClientInfo&) const = default;
};
BOOST_DESCRIBE_STRUCT(ProposingClientInfo, (), (alias, version, deviceModel, deviceType))

// A client of a signalling server.
struct ClientInfo {
  static constexpr const char* kTypeName = "ClientInfo";
  QUuid id;
  QString alias;
  QString version;
  std::optional<QString> deviceModel;
  std::optional<DeviceType> deviceType;
  QString fingerprint;
  bool operator==(const ClientInfo&) const = default;
};
BOOST_DESCRIBE_STRUCT(ClientInfo, (), (id, alias, version, deviceModel, deviceType, fingerprint))

// The content of an offer or an answer; the application hands it back untouched.
struct WsServerSdpMessage {
  static constexpr const char* kTypeName = "WsServerSdpMessage";
  ClientInfo peer;
  QString text1;
  QString text2;
  bool operator==(const WsServerSdpMessage&) const = default;
};
BOOST_DESCRIBE_STRUCT(WsServerSdpMessage, (), (peer, text1, text2))

// Its text form never shows the private key.
struct KeyPair {
  static constexpr const char* kTypeName = "KeyPair";
  QString privateKey;
  QString publicKey;
  bool operator==(const KeyPair&) const = default;
};
BOOST_DESCRIBE_STRUCT(KeyPair, (), (privateKey, publicKey))

struct FileMetadata {
  static constexpr const char* kTypeName = "FileMetadata";
  std::optional<QString> modified;
  std::optional<QString> accessed;
  bool operator==(const FileMetadata&) const = default;
};
BOOST_DESCRIBE_STRUCT(FileMetadata, (), (modified, accessed))

struct FileDto {
  static constexpr const char* kTypeName = "FileDto";
  QString id;
  QString fileName;
  std::uint64_t size = 0;
  QString fileType;  // a MIME type
  std::optional<QString> hash;
  std::optional<QString> preview;
  std::optional<FileMetadata> metadata;
  bool operator==(const FileDto&) const = default;
};
BOOST_DESCRIBE_STRUCT(FileDto, (), (id, fileName, size, fileType, hash, preview, metadata))

// One message that a signalling server sent. The variant index is the wire tag.
struct WsServerMessage {
  static constexpr const char* kTypeName = "WsServerMessage";
  struct hello {
    static constexpr const char* kName = "hello";
    ClientInfo client;
    std::vector<ClientInfo> peers;
    bool operator==(const hello&) const = default;
  };
  struct join {
    static constexpr const char* kName = "join";
    ClientInfo peer;
    bool operator==(const join&) const = default;
  };
  struct update {
    static constexpr const char* kName = "update";
    ClientInfo peer;
    bool operator==(const update&) const = default;
  };
  struct left {
    static constexpr const char* kName = "left";
    QUuid peerId;
    bool operator==(const left&) const = default;
  };
  struct offer {
    static constexpr const char* kName = "offer";
    WsServerSdpMessage field0;
    bool operator==(const offer&) const = default;
  };
  struct answer {
    static constexpr const char* kName = "answer";
    WsServerSdpMessage field0;
    bool operator==(const answer&) const = default;
  };
  struct error {
    static constexpr const char* kName = "error";
    std::uint16_t code = 0;
    bool operator==(const error&) const = default;
  };
  using Value = std::variant<hello, join, update, left, offer, answer, error>;

  Value value;
  bool operator==(const WsServerMessage&) const = default;
};
BOOST_DESCRIBE_STRUCT(WsServerMessage::hello, (), (client, peers))
BOOST_DESCRIBE_STRUCT(WsServerMessage::join, (), (peer))
BOOST_DESCRIBE_STRUCT(WsServerMessage::update, (), (peer))
BOOST_DESCRIBE_STRUCT(WsServerMessage::left, (), (peerId))
BOOST_DESCRIBE_STRUCT(WsServerMessage::offer, (), (field0))
BOOST_DESCRIBE_STRUCT(WsServerMessage::answer, (), (field0))
BOOST_DESCRIBE_STRUCT(WsServerMessage::error, (), (code))

// The progress of one incoming WebRTC transfer. The variant index is the wire tag.
struct RTCStatus {
  static constexpr const char* kTypeName = "RTCStatus";
#define BRYNDLE_EMPTY_VARIANT(name)               \
  struct name {                                   \
    static constexpr const char* kName = #name;   \
    bool operator==(const name&) const = default; \
  };
  BRYNDLE_EMPTY_VARIANT(sdpExchanged)
  BRYNDLE_EMPTY_VARIANT(connected)
  BRYNDLE_EMPTY_VARIANT(pinRequired)
  BRYNDLE_EMPTY_VARIANT(tooManyAttempts)
  BRYNDLE_EMPTY_VARIANT(declined)
  BRYNDLE_EMPTY_VARIANT(sending)
  BRYNDLE_EMPTY_VARIANT(finished)
#undef BRYNDLE_EMPTY_VARIANT
  struct error {
    static constexpr const char* kName = "error";
    QString field0;
    bool operator==(const error&) const = default;
  };
  using Value = std::variant<sdpExchanged, connected, pinRequired, tooManyAttempts, declined,
                             sending, finished, error>;

  Value value;
  bool operator==(const RTCStatus&) const = default;
};
BOOST_DESCRIBE_STRUCT(RTCStatus::sdpExchanged, (), ())
BOOST_DESCRIBE_STRUCT(RTCStatus::connected, (), ())
BOOST_DESCRIBE_STRUCT(RTCStatus::pinRequired, (), ())
BOOST_DESCRIBE_STRUCT(RTCStatus::tooManyAttempts, (), ())
BOOST_DESCRIBE_STRUCT(RTCStatus::declined, (), ())
BOOST_DESCRIBE_STRUCT(RTCStatus::sending, (), ())
BOOST_DESCRIBE_STRUCT(RTCStatus::finished, (), ())
BOOST_DESCRIBE_STRUCT(RTCStatus::error, (), (field0))

// The readable text forms, e.g. "WsServerMessage.left(peerId: ...)" or "RTCStatus.finished()".
QString toString(DeviceType value);
QString toString(const ProposingClientInfo& value);
QString toString(const ClientInfo& value);
QString toString(const WsServerSdpMessage& value);
QString toString(const KeyPair& value);
QString toString(const FileMetadata& value);
QString toString(const FileDto& value);
QString toString(const WsServerMessage& value);
QString toString(const RTCStatus& value);

// Hashes that combine the fields' hashes in field order; equal values hash equally.
std::size_t hashValue(const ProposingClientInfo& value);
std::size_t hashValue(const ClientInfo& value);
std::size_t hashValue(const WsServerSdpMessage& value);
std::size_t hashValue(const KeyPair& value);
std::size_t hashValue(const FileMetadata& value);
std::size_t hashValue(const FileDto& value);
std::size_t hashValue(const WsServerMessage& value);
std::size_t hashValue(const RTCStatus& value);

}  // namespace bryndle::signalling_bridge
