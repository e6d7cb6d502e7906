#pragma once

#include "core/record_traits.h"

// Readable text forms of records, for logs and test output (see core/record.h):
//   QString toText(const T&)   "Device(signalingId: null, ip: 192.168.1.9, ...)"
// Text is written without quotes, empty values as "null", lists in "(...)", sets and maps in
// "{...}", enumerations as "Type.value", byte arrays as their length only. Records choose
// fields to hide or to show as "***", or write their own form: a member `QString toText()
// const`, or for a type outside the mapping a free `QString toText(const T&)` beside it, which
// nested printing then uses too.

#include "core/ordered_map.h"
#include "core/ordered_set.h"
#include "core/record.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <ostream>
#include <variant>

namespace bryndle {

namespace text_detail {

template <class T>
concept HasOwnText = requires(const T& value) {
  { value.toText() } -> std::same_as<QString>;
};
template <class T>
concept HasHiddenFields = requires {
  T::hiddenInText.begin();
};
template <class T>
concept HasRedactedFields = requires {
  T::redactedInText.begin();
};

// The types that the generic rules below know how to print. Any other type prints through a
// hand-written `QString toText(const T&)` found next to it, if it has one.
template <class T>
concept GenericText = HasOwnText<T> || isOptional<T> || std::is_same_v<T, QString> ||
    std::is_arithmetic_v<T> || std::is_same_v<T, QByteArray> || std::is_same_v<T, QDateTime> ||
    DescribedEnum<T> || IsVariant<T>::value || IsVector<T>::value || IsSet<T>::value ||
    IsMap<T>::value || Record<T> || IsChannel<T>::value || std::is_pointer_v<T>;

template <class T, class List>
bool listed(const List& names, std::string_view field) {
  return std::find(names.begin(), names.end(), field) != names.end();
}

inline QString dateTimeText(const QDateTime& value) {
  return value.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

template <class T>
void append(QString& out, const T& value);

// A secret keeps only whether it is there and, for maps, which keys it has.
template <class T>
void appendRedacted(QString& out, const T& value) {
  if constexpr (isOptional<T>) {
    if (!value.has_value()) {
      out += QLatin1String("null");
      return;
    }
    appendRedacted(out, *value);
  } else if constexpr (IsMap<T>::value) {
    out += QLatin1Char('{');
    bool first = true;
    for (const auto& entry : value) {
      if (!first) out += QLatin1String(", ");
      first = false;
      append(out, entry.first);
      out += QLatin1String(": ***");
    }
    out += QLatin1Char('}');
  } else {
    out += QLatin1String("***");
  }
}

template <Record T>
void appendRecord(QString& out, const T& record) {
  out += QLatin1String(recordName<T>().data(), static_cast<qsizetype>(recordName<T>().size()));
  out += QLatin1Char('(');
  bool first = true;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
      [&](auto field) {
        const std::string_view name = decltype(field)::name;
        if constexpr (HasHiddenFields<T>) {
          if (listed<T>(T::hiddenInText, name)) return;
        }
        if (!first) out += QLatin1String(", ");
        first = false;
        out += QLatin1String(name.data(), static_cast<qsizetype>(name.size()));
        out += QLatin1String(": ");
        const auto& value = record.*decltype(field)::pointer;
        if constexpr (HasRedactedFields<T>) {
          if (listed<T>(T::redactedInText, name)) {
            appendRedacted(out, value);
            return;
          }
        }
        append(out, value);
      });
  out += QLatin1Char(')');
}

template <class Range>
void appendElements(QString& out, const Range& range, QLatin1Char open, QLatin1Char close) {
  out += open;
  bool first = true;
  for (const auto& element : range) {
    if (!first) out += QLatin1String(", ");
    first = false;
    if constexpr (IsMap<Range>::value) {
      append(out, element.first);
      out += QLatin1String(": ");
      append(out, element.second);
    } else {
      append(out, element);
    }
  }
  out += close;
}

template <class T>
void append(QString& out, const T& value) {
  if constexpr (HasOwnText<T>) {
    out += value.toText();
  } else if constexpr (isOptional<T>) {
    if (value.has_value()) {
      append(out, *value);
    } else {
      out += QLatin1String("null");
    }
  } else if constexpr (std::is_same_v<T, QString>) {
    out += value;
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? QLatin1String("true") : QLatin1String("false");
  } else if constexpr (std::is_integral_v<T> || std::is_floating_point_v<T>) {
    out += QString::number(value);
  } else if constexpr (std::is_same_v<T, QByteArray>) {
    out += QString::number(value.size());  // contents never go into a log
  } else if constexpr (std::is_same_v<T, QDateTime>) {
    out += dateTimeText(value);
  } else if constexpr (DescribedEnum<T>) {
    out += QLatin1String(enumName<T>().data(), static_cast<qsizetype>(enumName<T>().size()));
    out += QLatin1Char('.');
    out += QLatin1String(boost::describe::enum_to_string(value, "?"));
  } else if constexpr (IsVariant<T>::value) {
    std::visit([&out](const auto& alternative) { append(out, alternative); }, value);
  } else if constexpr (IsVector<T>::value) {
    appendElements(out, value, QLatin1Char('('), QLatin1Char(')'));
  } else if constexpr (IsSet<T>::value || IsMap<T>::value) {
    appendElements(out, value, QLatin1Char('{'), QLatin1Char('}'));
  } else if constexpr (Record<T>) {
    appendRecord(out, value);
  } else if constexpr (IsChannel<T>::value) {
    out += value.isDone() ? QLatin1String("AnswerChannel(done)") : QLatin1String("AnswerChannel");
  } else if constexpr (std::is_pointer_v<T>) {
    out += value ? QLatin1String("<object>") : QLatin1String("null");
  } else if constexpr (requires {
                         { toText(value) } -> std::same_as<QString>;
                       }) {
    out += toText(value);
  } else {
    static_assert(std::is_same_v<T, void>, "this type has no text form");
  }
}

}  // namespace text_detail

template <class T>
requires text_detail::GenericText<T> QString toText(const T& value) {
  QString out;
  text_detail::append(out, value);
  return out;
}

// GoogleTest and other printers find this by ADL, so failed comparisons show the fields.
template <Record T>
void PrintTo(const T& value, std::ostream* out) {
  *out << toText(value).toStdString();
}

}  // namespace bryndle
