#pragma once

#include "core/record_traits.h"

// JSON forms of records (see core/record.h for how a record is declared).
//
//   nlohmann::ordered_json toJson(const T&)        keys in field order, empty fields null
//   T fromJson<T>(const nlohmann::ordered_json&)   lenient reading, throws DecodeError
//   T deserialize<T>(std::string_view text)        parseJson, then fromJson
//   nlohmann::ordered_json parseJson(std::string_view text)
//       the one way to parse text from outside: bounded size and depth, no NaN or infinity,
//       many keys per object stay cheap; throws DecodeError
//   std::string dumpJson(const nlohmann::ordered_json&)
//       compact text; invalid UTF-8 is replaced, never thrown on
//
// Lenient reading: a missing key and null are the same; text fields take any value's text
// form; integer fields parse the value's text and round half away from zero; booleans are
// true for a non-zero number or the exact text "true"; enumerations read names, with their
// fallback for anything unknown; unknown keys are ignored. A record or type may bring its own
// codec through ADL:
//   nlohmann::ordered_json bryndleEncodeJson(const T&);
//   T bryndleDecodeJson(const nlohmann::ordered_json&, const T*);

#include "core/ordered_map.h"
#include "core/ordered_set.h"
#include "core/record.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace bryndle {

using nlohmann::ordered_json;

inline constexpr std::size_t kMaxJsonDepth = 64;
// Far above any message or settings file of this program; callers with a smaller body cap
// enforce theirs before parsing.
inline constexpr std::size_t kMaxJsonBytes = 64 * 1024 * 1024;

ordered_json parseJson(std::string_view text, std::size_t maxDepth = kMaxJsonDepth,
                       std::size_t maxBytes = kMaxJsonBytes);
std::string dumpJson(const ordered_json& value);

namespace json_detail {

template <class T>
concept CustomJson = requires(const T& value, const ordered_json& json, const T* tag) {
  { bryndleEncodeJson(value) } -> std::same_as<ordered_json>;
  { bryndleDecodeJson(json, tag) } -> std::same_as<T>;
};

template <class T>
struct IsTextMap : std::false_type {};
template <class V>
struct IsTextMap<OrderedMap<QString, V>> : std::true_type {};

template <class T>
concept HasJsonKey = requires(std::string_view field) {
  { T::jsonKey(field) } -> std::convertible_to<std::string_view>;
};
template <class T>
concept HasOmitEmpty = requires {
  requires T::omitEmptyFields;
};
template <class T>
concept HasDefaultedFields = requires {
  T::defaultedFields.begin();
};
template <class T>
concept HasInputHook = requires(std::string_view field, ordered_json& value) {
  T::adjustInput(field, value);
};
template <class T>
concept HasDecodeCheck = requires(const T& record) {
  T::checkDecoded(record);
};

template <class T>
std::string_view keyOf(const char* field) {
  if constexpr (HasJsonKey<T>) return T::jsonKey(field);
  return field;
}

template <class T>
bool isDefaulted(std::string_view field) {
  if constexpr (HasDefaultedFields<T>) {
    return std::find(T::defaultedFields.begin(), T::defaultedFields.end(), field) !=
           T::defaultedFields.end();
  }
  return false;
}

// Scalar readings, shared by every record (record_json.cpp).
QString textFrom(const ordered_json& value);
std::int64_t int64From(const ordered_json& value, std::int64_t min, std::int64_t max);
double doubleFrom(const ordered_json& value);
bool boolFrom(const ordered_json& value);
QDateTime dateTimeFrom(const ordered_json& value);
QString dateTimeText(const QDateTime& value);
[[noreturn]] void failMissing();
[[noreturn]] void failKind(const char* expected);
[[noreturn]] void failEnum();

template <class T>
ordered_json encode(const T& value);
template <class T>
T decode(const ordered_json& value);

template <Record T>
ordered_json encodeRecord(const T& record) {
  ordered_json object = ordered_json::object();
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
      [&](auto field) {
        const auto& value = record.*decltype(field)::pointer;
        using F = std::remove_cvref_t<decltype(value)>;
        if constexpr (HasOmitEmpty<T> && isOptional<F>) {
          if (!value.has_value()) return;
        }
        object[std::string(keyOf<T>(decltype(field)::name))] = encode(value);
      });
  return object;
}

template <Record T>
T decodeRecord(const ordered_json& object) {
  try {
    if (!object.is_object()) failKind("an object");
    T record{};
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
        [&](auto field) {
          auto& target = record.*decltype(field)::pointer;
          using F = std::remove_cvref_t<decltype(target)>;
          const std::string_view key = keyOf<T>(decltype(field)::name);
          try {
            auto found = object.find(key);
            const ordered_json* raw = found == object.end() || found->is_null() ? nullptr : &*found;
            ordered_json adjusted;
            if constexpr (HasInputHook<T>) {
              adjusted = raw ? *raw : ordered_json();
              T::adjustInput(decltype(field)::name, adjusted);
              raw = adjusted.is_null() ? nullptr : &adjusted;
            }
            if (raw) {
              target = decode<F>(*raw);
            } else if constexpr (isOptional<F>) {
              target = std::nullopt;
            } else if (!isDefaulted<T>(decltype(field)::name)) {
              failMissing();
            }
          } catch (const DecodeError& error) {
            throw error.within(key);
          }
        });
    if constexpr (HasDecodeCheck<T>) T::checkDecoded(record);
    return record;
  } catch (const DecodeError& error) {
    throw error.within(recordName<T>());
  }
}

template <class T>
ordered_json encode(const T& value) {
  if constexpr (CustomJson<T>) {
    return bryndleEncodeJson(value);
  } else if constexpr (isOptional<T>) {
    return value.has_value() ? encode(*value) : ordered_json();
  } else if constexpr (std::is_same_v<T, QString>) {
    return value.toStdString();
  } else if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<std::int64_t>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_same_v<T, QDateTime>) {
    return dateTimeText(value).toStdString();
  } else if constexpr (DescribedEnum<T>) {
    return std::string(boost::describe::enum_to_string(value, "?"));
  } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
    ordered_json array = ordered_json::array();
    for (const auto& element : value) array.push_back(encode(element));
    return array;
  } else if constexpr (IsTextMap<T>::value) {
    ordered_json object = ordered_json::object();
    // The map's keys are unique already: appended without the ordered object's look-up,
    // which would make a map of many thousand entries cost their square.
    auto& entries = object.get_ref<ordered_json::object_t&>();
    entries.reserve(static_cast<std::size_t>(value.size()));
    for (const auto& [key, element] : value) {
      entries.ordered_json::object_t::Container::emplace_back(key.toStdString(), encode(element));
    }
    return object;
  } else if constexpr (Record<T>) {
    return encodeRecord(value);
  } else {
    static_assert(std::is_same_v<T, void>, "this type has no JSON form");
  }
}

template <class T>
T decode(const ordered_json& value) {
  if constexpr (CustomJson<T>) {
    return bryndleDecodeJson(value, static_cast<const T*>(nullptr));
  } else if constexpr (isOptional<T>) {
    if (value.is_null()) return std::nullopt;
    return decode<typename T::value_type>(value);
  } else {
    if (value.is_null()) failMissing();
    if constexpr (std::is_same_v<T, QString>) {
      return textFrom(value);
    } else if constexpr (std::is_same_v<T, bool>) {
      return boolFrom(value);
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<T>(int64From(value, std::numeric_limits<T>::min(),
                                      static_cast<std::int64_t>(std::numeric_limits<T>::max())));
    } else if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(doubleFrom(value));
    } else if constexpr (std::is_same_v<T, QDateTime>) {
      return dateTimeFrom(value);
    } else if constexpr (DescribedEnum<T>) {
      if (value.is_string()) {
        T result{};
        const auto& name = value.template get_ref<const std::string&>();
        if (boost::describe::enum_from_string(name.c_str(), result)) return result;
      }
      if constexpr (EnumWithFallback<T>) {
        return enumFallback(static_cast<const T*>(nullptr));
      } else {
        failEnum();
      }
    } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
      if (!value.is_array()) failKind("an array");
      T result;
      std::size_t index = 0;
      for (const auto& element : value) {
        try {
          if constexpr (IsVector<T>::value) {
            result.push_back(decode<typename T::value_type>(element));
          } else {
            result.insert(decode<typename T::value_type>(element));
          }
        } catch (const DecodeError& error) {
          throw error.within("[" + std::to_string(index) + "]");
        }
        ++index;
      }
      return result;
    } else if constexpr (IsTextMap<T>::value) {
      if (!value.is_object()) failKind("an object");
      T result;
      std::size_t index = 0;
      for (const auto& [key, element] : value.items()) {
        try {
          result.insertOrAssign(QString::fromStdString(key),
                                decode<typename T::mapped_type>(element));
        } catch (const DecodeError& error) {
          throw error.within("[" + std::to_string(index) + "]");
        }
        ++index;
      }
      return result;
    } else if constexpr (Record<T>) {
      return decodeRecord<T>(value);
    } else {
      static_assert(std::is_same_v<T, void>, "this type has no JSON form");
    }
  }
}

}  // namespace json_detail

template <class T>
ordered_json toJson(const T& value) {
  return json_detail::encode(value);
}

// A JSON null is no value: decoding it fails unless T is optional.
template <class T>
T fromJson(const ordered_json& value) {
  return json_detail::decode<T>(value);
}

template <class T>
T deserialize(std::string_view text) {
  return fromJson<T>(parseJson(text));
}

}  // namespace bryndle
