/*
 * Builds the text forms and hashes of the binding's records by walking their Boost.Describe field
 * lists at compile time. The public overloads hand over to valueText() and hashOf(), which pick a
 * branch by type and recurse through optionals, lists, variants and nested records. The
 * description lists therefore decide which fields appear and in what order. KeyPair is the
 * exception for text: its form is written by hand and the generic walk defers to it.
 */
#include "signalling_bridge/records.h"

#include <QHash>
#include <QStringList>

#include <boost/mp11/algorithm.hpp>

#include <functional>
#include <type_traits>

namespace bryndle::signalling_bridge {
namespace {

template <class T>
inline constexpr bool kDescribedRecord =
    boost::describe::has_describe_members<T>::value && !std::is_enum_v<T>;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// Marks the structs that wrap a variant in `value`. They have no field description of their own,
// so a new one without a specialisation here falls through to the last branch and does not
// compile.
template <class T>
struct IsFamily : std::false_type {};
template <>
struct IsFamily<WsServerMessage> : std::true_type {};
template <>
struct IsFamily<RTCStatus> : std::true_type {};

// Declared ahead because valueText() and fieldsText() call each other for nested records.
template <class T>
QString fieldsText(const T& record);

template <class T>
QString valueText(const T& value) {
  if constexpr (std::is_same_v<T, QString>) {
    return value;
  } else if constexpr (std::is_same_v<T, QUuid>) {
    return value.toString(QUuid::WithoutBraces);
  } else if constexpr (std::is_same_v<T, DeviceType>) {
    return toString(value);
  } else if constexpr (std::is_same_v<T, KeyPair>) {
    // KeyPair is a described record too, so this branch must stay above the generic one, which
    // would print the private key.
    return toString(value);
  } else if constexpr (IsOptional<T>::value) {
    // Text is not quoted, so an absent value and the text "null" look the same.
    return value ? valueText(*value) : QStringLiteral("null");
  } else if constexpr (IsVector<T>::value) {
    QStringList items;
    for (const auto& item : value) items.push_back(valueText(item));
    return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
  } else if constexpr (IsFamily<T>::value) {
    // An RTCStatus holding finished gives "RTCStatus", ".", "finished" and then "()" for its empty
    // field list.
    return std::visit(
        [](const auto& alternative) {
          using Alternative = std::remove_cvref_t<decltype(alternative)>;
          return QLatin1String(T::kTypeName) + QLatin1Char('.') +
                 QLatin1String(Alternative::kName) + fieldsText(alternative);
        },
        value.value);
  } else if constexpr (kDescribedRecord<T>) {
    return QLatin1String(T::kTypeName) + fieldsText(value);
  } else {
    return QString::number(value);
  }
}

// "(name: value, ...)"; a variant's one unnamed field shows only its value.
template <class T>
QString fieldsText(const T& record) {
  // FileMetadata with modified "a" and no accessed gives "(modified: a, accessed: null)".
  QStringList parts;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
      [&](auto member) {
        const QString text = valueText(record.*member.pointer);
        if (std::string_view(member.name) == "field0") {
          parts.push_back(text);
        } else {
          parts.push_back(QLatin1String(member.name) + QStringLiteral(": ") + text);
        }
      });
  return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Mixes the running seed into each step, so the order of the values matters. Unsigned overflow
// wraps, which is well defined.
inline void combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Has to stay in step with ==, which compares every member. A field missing from a description
// list would be compared but not hashed; equal values would still hash equally, with more
// collisions.
template <class T>
std::size_t hashOf(const T& value) {
  if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QUuid>) {
    return std::size_t(qHash(value));
  } else if constexpr (std::is_enum_v<T>) {
    return std::hash<int>{}(int(value));
  } else if constexpr (IsOptional<T>::value) {
    // The added 1 keeps a present value whose own hash is 0 apart from an absent one: 0 * 31 + 1
    // is 1, not 0.
    return value ? hashOf(*value) * 31 + 1 : 0;
  } else if constexpr (IsVector<T>::value) {
    std::size_t seed = value.size();
    for (const auto& item : value) combine(seed, hashOf(item));
    return seed;
  } else if constexpr (IsFamily<T>::value) {
    // Starting from the index separates alternatives with the same content: join and update of one
    // peer start from 1 and 2.
    std::size_t seed = value.value.index();
    std::visit([&](const auto& alternative) { combine(seed, hashOf(alternative)); }, value.value);
    return seed;
  } else if constexpr (kDescribedRecord<T>) {
    std::size_t seed = 0;
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
        [&](auto member) { combine(seed, hashOf(value.*member.pointer)); });
    return seed;
  } else {
    return std::hash<T>{}(value);
  }
}

}  // namespace

QString toString(DeviceType value) {
  // A value outside the enumerators reads "DeviceType.?".
  return QStringLiteral("DeviceType.") + QLatin1String(boost::describe::enum_to_string(value, "?"));
}

QString toString(const ProposingClientInfo& value) { return valueText(value); }
QString toString(const ClientInfo& value) { return valueText(value); }
QString toString(const WsServerSdpMessage& value) { return valueText(value); }
QString toString(const FileMetadata& value) { return valueText(value); }
QString toString(const FileDto& value) { return valueText(value); }
QString toString(const WsServerMessage& value) { return valueText(value); }
QString toString(const RTCStatus& value) { return valueText(value); }

// Written by hand: the private key must never reach a log line through this text.
QString toString(const KeyPair& value) {
  return QStringLiteral("KeyPair(privateKey: <hidden>, publicKey: ") + value.publicKey +
         QLatin1Char(')');
}

std::size_t hashValue(const ProposingClientInfo& value) { return hashOf(value); }
std::size_t hashValue(const ClientInfo& value) { return hashOf(value); }
std::size_t hashValue(const WsServerSdpMessage& value) { return hashOf(value); }
// The private key counts here, as it does in ==, though the text form hides it.
std::size_t hashValue(const KeyPair& value) { return hashOf(value); }
std::size_t hashValue(const FileMetadata& value) { return hashOf(value); }
std::size_t hashValue(const FileDto& value) { return hashOf(value); }
std::size_t hashValue(const WsServerMessage& value) { return hashOf(value); }
std::size_t hashValue(const RTCStatus& value) { return hashOf(value); }

}  // namespace bryndle::signalling_bridge
