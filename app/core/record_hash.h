#pragma once

#include "core/record_traits.h"

// Hash codes of records (see core/record.h): fields combined in table order, sets and maps
// hashed regardless of order, so that equal records have equal hashes.
//   std::size_t hashOf(const T&)
//   RecordHash  a hasher for std::unordered_map / std::unordered_set keys
// A type with its own equality declares `std::size_t hashCode() const` to match it.

#include "core/ordered_map.h"
#include "core/ordered_set.h"
#include "core/record.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstddef>
#include <functional>
#include <variant>

namespace bryndle {

namespace hash_detail {

template <class T>
concept HasOwnHash = requires(const T& value) {
  { value.hashCode() } -> std::convertible_to<std::size_t>;
};

inline std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Spreads one element's hash before summing, so that sums of similar hashes do not collide.
inline std::size_t mix(std::size_t value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  return value;
}

template <class T>
std::size_t hash(const T& value) {
  if constexpr (HasOwnHash<T>) {
    return value.hashCode();
  } else if constexpr (isOptional<T>) {
    return value.has_value() ? combine(1, hash(*value)) : 0x6e756c6cU;
  } else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray> ||
                       std::is_same_v<T, QDateTime>) {
    return static_cast<std::size_t>(qHash(value));
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>) {
    return std::hash<T>{}(value);
  } else if constexpr (IsChannel<T>::value) {
    return std::hash<const void*>{}(&value.value());
  } else if constexpr (IsVariant<T>::value) {
    return combine(value.index(), std::visit([](const auto& v) { return hash(v); }, value));
  } else if constexpr (IsVector<T>::value) {
    std::size_t seed = value.size();
    for (const auto& element : value) seed = combine(seed, hash(element));
    return seed;
  } else if constexpr (IsSet<T>::value) {
    std::size_t sum = value.size();
    for (const auto& element : value) sum += mix(hash(element));
    return sum;
  } else if constexpr (IsMap<T>::value) {
    std::size_t sum = value.size();
    for (const auto& [key, element] : value) sum += mix(combine(hash(key), hash(element)));
    return sum;
  } else if constexpr (Record<T>) {
    std::size_t seed = std::hash<std::string_view>{}(recordName<T>());
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
        [&](auto field) { seed = combine(seed, hash(value.*decltype(field)::pointer)); });
    return seed;
  } else {
    static_assert(std::is_same_v<T, void>, "this type has no hash code");
  }
}

}  // namespace hash_detail

template <class T>
std::size_t hashOf(const T& value) {
  return hash_detail::hash(value);
}

struct RecordHash {
  template <class T>
  std::size_t operator()(const T& value) const {
    return hashOf(value);
  }
};

}  // namespace bryndle
