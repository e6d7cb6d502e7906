/*
 * Maps each value type to its byte layout at compile time and composes the layouts of larger types
 * from those of their parts. encodeValue() and decodeValue() pick a WireCodec specialisation,
 * which calls them again for its fields, items or alternatives until it reaches a primitive of
 * WireWriter or WireReader. Nothing in the bytes names a type or field, so both sides must agree
 * on types and order. Decoding throws on bad input and returns no partial value.
 */
#pragma once

// The layout of every value kind that crosses to the native library: records as their
// fields in order, variants as an int32 tag and then their fields, optionals as a presence
// byte, lists and byte lists as an int32 count and then the items.

#include <boost/describe.hpp>
#include <boost/mp11/algorithm.hpp>

#include <type_traits>
#include <variant>

#include "signalling_bridge/records.h"
#include "signalling_bridge/wire_codec.h"

namespace bryndle::signalling_bridge {

// Has no definition, so using a type without a codec is a compile error, not a wrong layout.
template <class T, class Enable = void>
struct WireCodec;

template <class T>
void encodeValue(WireWriter& writer, const T& value) {
  WireCodec<T>::encode(writer, value);
}

template <class T>
T decodeValue(WireReader& reader) {
  return WireCodec<T>::decode(reader);
}

// Decodes one whole buffer; bytes left over are an error.
template <class T>
T decodeWhole(QByteArrayView bytes) {
  // The buffer comes from outside this code's control, so the end check matters: leftover bytes
  // mean the two sides disagree on the layout even if each field decoded.
  WireReader reader(bytes);
  T value = decodeValue<T>(reader);
  reader.expectEnd();
  return value;
}

template <class T>
QByteArray encodeWhole(const T& value) {
  WireWriter writer;
  encodeValue(writer, value);
  return writer.take();
}

template <>
struct WireCodec<bool> {
  static void encode(WireWriter& w, bool v) { w.writeBool(v); }
  static bool decode(WireReader& r) { return r.readBool(); }
};

template <>
struct WireCodec<std::int32_t> {
  static void encode(WireWriter& w, std::int32_t v) { w.writeInt32(v); }
  static std::int32_t decode(WireReader& r) { return r.readInt32(); }
};

template <>
struct WireCodec<std::uint16_t> {
  static void encode(WireWriter& w, std::uint16_t v) { w.writeUint16(v); }
  static std::uint16_t decode(WireReader& r) { return r.readUint16(); }
};

template <>
struct WireCodec<std::uint64_t> {
  static void encode(WireWriter& w, std::uint64_t v) { w.writeUint64(v); }
  static std::uint64_t decode(WireReader& r) { return r.readUint64(); }
};

template <>
struct WireCodec<QString> {
  static void encode(WireWriter& w, const QString& v) { w.writeText(v); }
  static QString decode(WireReader& r) { return r.readText(); }
};

template <>
struct WireCodec<QUuid> {
  static void encode(WireWriter& w, const QUuid& v) { w.writeUuid(v); }
  static QUuid decode(WireReader& r) { return r.readUuid(); }
};

template <>
struct WireCodec<DeviceType> {
  static void encode(WireWriter& w, DeviceType v) { w.writeInt32(std::int32_t(v)); }
  static DeviceType decode(WireReader& r) {
    // Taken before the read, which moves the offset on, so the error points at the first byte of
    // the index.
    const std::size_t at = r.offset();
    const std::int32_t index = r.readInt32();
    // Casting first would make a DeviceType with no enumerator. Index 4 is server; 5 throws. A new
    // last enumerator means changing this bound and the 0..4 in the text.
    if (index < 0 || index > std::int32_t(DeviceType::server)) {
      throw WireDecodeError(
          QStringLiteral("DeviceType index %1 at offset %2 is outside 0..4").arg(index).arg(at));
    }
    return DeviceType(index);
  }
};

template <class T>
struct WireCodec<std::optional<T>> {
  static void encode(WireWriter& w, const std::optional<T>& v) {
    // An absent value is the single byte 0, with nothing after it.
    w.writeBool(v.has_value());
    if (v) encodeValue(w, *v);
  }
  static std::optional<T> decode(WireReader& r) {
    if (!r.readBool()) return std::nullopt;
    return decodeValue<T>(r);
  }
};

template <class T>
struct WireCodec<std::vector<T>> {
  static void encode(WireWriter& w, const std::vector<T>& v) {
    w.writeCount(v.size());
    for (const auto& item : v) encodeValue(w, item);
  }
  static std::vector<T> decode(WireReader& r) {
    const auto count = r.readCount();
    std::vector<T> items;
    // The list grows only as items really decode, so a count larger than the data ends in a decode
    // error, not in one large allocation up front.
    for (std::int32_t i = 0; i < count; ++i) items.push_back(decodeValue<T>(r));
    return items;
  }
};

// QStringList is a QList and not a std::vector, so the template above does not cover it.
template <>
struct WireCodec<QStringList> {
  static void encode(WireWriter& w, const QStringList& v) { w.writeTextList(v); }
  static QStringList decode(WireReader& r) { return r.readTextList(); }
};

// Records: their described fields, in order.
template <class T>
struct WireCodec<
    T, std::enable_if_t<boost::describe::has_describe_members<T>::value && !std::is_enum_v<T>>> {
  using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
  // The order is that of the BOOST_DESCRIBE_STRUCT list, so reordering that list changes the wire
  // format. FileMetadata with modified "a" and no accessed takes 7 bytes: presence 1, a four-byte
  // count of 1, the letter, presence 0.
  static void encode(WireWriter& w, const T& v) {
    boost::mp11::mp_for_each<Members>([&](auto member) { encodeValue(w, v.*member.pointer); });
  }
  static T decode(WireReader& r) {
    // Described fields are all overwritten below. A member left out of the description would
    // silently keep its default.
    T value{};
    boost::mp11::mp_for_each<Members>([&](auto member) {
      using Field = std::remove_cvref_t<decltype(value.*member.pointer)>;
      value.*member.pointer = decodeValue<Field>(r);
    });
    return value;
  }
};

namespace detail {

// The second parameter exists so that the specialisation below can unpack the variant's
// alternatives.
template <class Family, class Variant = typename Family::Value>
struct VariantCodec;

template <class Family, class... Alternatives>
struct VariantCodec<Family, std::variant<Alternatives...>> {
  static void encode(WireWriter& w, const Family& v) {
    // The tag is the position in the variant, so alternatives must not be reordered.
    // RTCStatus::sending is just the tag 5, four bytes, as it has no fields.
    w.writeInt32(std::int32_t(v.value.index()));
    std::visit([&](const auto& alternative) { encodeValue(w, alternative); }, v.value);
  }
  static Family decode(WireReader& r) {
    const std::size_t at = r.offset();
    const std::int32_t tag = r.readInt32();
    using Decoder = Family (*)(WireReader&);
    // One decoder for each alternative, in variant order, so a tag known only at run time can
    // select a type: for WsServerMessage, 3 decodes a left.
    static constexpr Decoder decoders[] = {
        [](WireReader& reader) { return Family{decodeValue<Alternatives>(reader)}; }...};
    // Must come before the table is indexed. WsServerMessage has seven alternatives, so tag 7
    // throws with "expected 0..6".
    if (tag < 0 || std::size_t(tag) >= sizeof...(Alternatives)) {
      throw WireDecodeError(QStringLiteral("Unknown %1 tag %2 at offset %3, expected 0..%4")
                                .arg(QLatin1String(Family::kTypeName))
                                .arg(tag)
                                .arg(at)
                                .arg(sizeof...(Alternatives) - 1));
    }
    return decoders[tag](r);
  }
};

}  // namespace detail

template <>
struct WireCodec<WsServerMessage> : detail::VariantCodec<WsServerMessage> {};
template <>
struct WireCodec<RTCStatus> : detail::VariantCodec<RTCStatus> {};

}  // namespace bryndle::signalling_bridge
