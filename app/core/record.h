#pragma once

// Records: immutable values with a field table.
//
// A record is a plain aggregate whose fields stand in their protocol order, described once
// after the struct with BRYNDLE_RECORD(Type, field1, field2, ...). Enumerations that print
// as "Type.value" or travel as names are described with BRYNDLE_ENUM(Type, a, b, ...).
// The companions that walk the table live beside this header:
//   core/record_json.h   toJson, fromJson<T>, deserialize<T>, parseJson, dumpJson
//   core/record_text.h   toText: "Type(field: value, ...)"
//   core/record_hash.h   hashOf, RecordHash
// Equality is the record's own operator== (defaulted, since OrderedSet and OrderedMap
// already compare regardless of order). Every member has a default member initializer
// (`QString alias{};`), so that designated initializers may leave members out without
// a -Wmissing-field-initializers warning.
//
// What a record may declare to depart from the generic rules (all optional, static):
//   static constexpr bool omitEmptyFields = true;            empty fields are left out of JSON
//   static std::string_view jsonKey(std::string_view field);  another JSON key for a field
//   static constexpr std::array<std::string_view, N> defaultedFields{...};
//       fields that keep their default member value when the key is missing or null
//   static void adjustInput(std::string_view field, nlohmann::ordered_json& value);
//       a hook on the raw value (null when missing) before it is decoded
//   static void checkDecoded(const T&);  rejects well-formed but unacceptable values by
//       throwing DecodeError(reason).within(key)
//   static constexpr std::array<std::string_view, N> hiddenInText{...};   left out of toText
//   static constexpr std::array<std::string_view, N> redactedInText{...}; shown as "***"
//   QString toText() const;  a hand-written text form in place of the generic one
//
// Copying with fields replaced: a record that the program changes piecewise has a Changes
// struct (described with BRYNDLE_CHANGES) whose members are named like the record's fields:
// std::optional<F> for a required field (empty = not given) and Replace<std::optional<F>>
// for a field that may be empty (not given by default; = std::nullopt empties the field).
//   auto next = file.copyWith({.status = FileStatus::failed, .errorMessage = std::nullopt});

#include "core/answer_channel.h"

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>
#include <boost/describe/enum_from_string.hpp>
#include <boost/describe/enum_to_string.hpp>
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

#include <concepts>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#define BRYNDLE_RECORD(Type, ...)                                                     \
  BOOST_DESCRIBE_STRUCT(Type, (), (__VA_ARGS__))                                      \
  [[maybe_unused]] inline constexpr std::string_view bryndleRecordName(const Type*) { \
    return #Type;                                                                     \
  }

#define BRYNDLE_ENUM(Type, ...)          \
  BOOST_DESCRIBE_ENUM(Type, __VA_ARGS__) \
  [[maybe_unused]] inline constexpr std::string_view bryndleEnumName(const Type*) { return #Type; }

#define BRYNDLE_CHANGES(Type, ...) BOOST_DESCRIBE_STRUCT(Type, (), (__VA_ARGS__))

namespace bryndle {

template <class T>
concept Record = requires(const T* record) {
  { bryndleRecordName(record) } -> std::convertible_to<std::string_view>;
};

template <class T>
concept DescribedEnum = std::is_enum_v<T> && requires(const T* value) {
  { bryndleEnumName(value) } -> std::convertible_to<std::string_view>;
};

// An enumeration read from JSON with a fallback for unknown names declares
//   inline constexpr Type enumFallback(const Type*) { return Type::value; }
template <class T>
concept EnumWithFallback = DescribedEnum<T> && requires(const T* value) {
  { enumFallback(value) } -> std::same_as<T>;
};

template <Record T>
constexpr std::string_view recordName() {
  return bryndleRecordName(static_cast<const T*>(nullptr));
}

template <DescribedEnum T>
constexpr std::string_view enumName() {
  return bryndleEnumName(static_cast<const T*>(nullptr));
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool isOptional = IsOptional<T>::value;

// Why a value could not be decoded, and where: the chain of record names and keys from the
// outermost record down to the failing value. It never holds the value itself, since the
// value comes from a peer and may be anything.
class DecodeError : public std::runtime_error {
 public:
  explicit DecodeError(std::string reason, std::vector<std::string> path = {});

  // The same error one level further out.
  DecodeError within(std::string_view name) const;

  const std::string& reason() const { return reason_; }
  const std::vector<std::string>& path() const { return path_; }

 private:
  std::string reason_;
  std::vector<std::string> path_;
};

// A copyWith argument: "not given" unless constructed from a value.
template <class T>
class Replace {
 public:
  Replace() = default;
  template <class U>
  requires(!std::same_as<std::remove_cvref_t<U>, Replace> && std::constructible_from<T, U&&>)
      Replace(U&& value)
      : value_(std::in_place, std::forward<U>(value)) {}  // NOLINT: implicit on purpose

  bool given() const { return value_.has_value(); }
  const T& value() const { return *value_; }

 private:
  std::optional<T> value_;
};

namespace detail {

template <class Field, class Argument>
void applyChange(Field& field, const Argument& argument) {
  if constexpr (std::is_same_v<Argument, Replace<Field>>) {
    if (argument.given()) field = argument.value();
  } else if constexpr (std::is_same_v<Argument, std::optional<Field>>) {
    if (argument.has_value()) field = *argument;
  } else {
    static_assert(std::is_same_v<Field, void>,
                  "a Changes member is std::optional<F> or Replace<F> of its field's type F");
  }
}

constexpr bool sameName(const char* a, const char* b) {
  return std::string_view(a) == std::string_view(b);
}

// The copy of record with every given member of changes put in place of the field of the
// same name. A Changes member that names no field fails to compile.
template <class T, class ChangeD>
constexpr bool namesField() {
  bool any = false;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
      [&](auto field) { any = any || sameName(decltype(field)::name, ChangeD::name); });
  return any;
}

}  // namespace detail

// The copy of record with every given member of changes put in place of the field of the
// same name. A Changes member that names no field fails to compile.
template <Record T, class Changes>
T applyChanges(T record, const Changes& changes) {
  using namespace boost::describe;
  boost::mp11::mp_for_each<describe_members<Changes, mod_public>>([&](auto change) {
    using ChangeD = decltype(change);
    static_assert(detail::namesField<T, ChangeD>(), "a Changes member names no field");
    boost::mp11::mp_for_each<describe_members<T, mod_public>>([&](auto field) {
      using FieldD = decltype(field);
      if constexpr (detail::sameName(FieldD::name, ChangeD::name)) {
        detail::applyChange(record.*FieldD::pointer, changes.*ChangeD::pointer);
      }
    });
  });
  return record;
}

// Answer channels compare and hash by identity: two records hold the same channel only when
// they are copies of one another.
template <class T>
bool operator==(const AnswerChannel<T>& a, const AnswerChannel<T>& b) {
  return &a.value() == &b.value();
}

}  // namespace bryndle
