/*
 * Reads untrusted JSON text into a tree under size and depth limits, writes trees back out as
 * text, and converts single JSON values to numbers, booleans, text and dates. parseJson feeds the
 * library's parser events to TreeBuilder, which places each value into the tree as it arrives, so
 * no second pass is needed. The record templates then call the scalar readers on the finished
 * tree. Failures leave as DecodeError, which gains one path name per enclosing level as it is
 * rethrown outwards.
 */
#include "core/record_json.h"

#include "core/json_tree_builder.h"

#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <unordered_map>

namespace bryndle {

// The path {"Device", "list", "[2]", "ip"} with reason "missing" gives the message
// "Device.list[2].ip: missing": an index gets no dot before it. The base class is built first, so
// the lambda still sees both arguments before the members move from them.
DecodeError::DecodeError(std::string reason, std::vector<std::string> path)
    : std::runtime_error([&] {
        std::string text;
        for (const auto& name : path) {
          if (!text.empty() && name.front() != '[') text += '.';
          text += name;
        }
        return text.empty() ? reason : text + ": " + reason;
      }()),
      reason_(std::move(reason)),
      path_(std::move(path)) {}

// Puts the name in front because the exception travels from the innermost level outwards, which
// leaves the path in outermost-first order. The original error is not changed.
DecodeError DecodeError::within(std::string_view name) const {
  std::vector<std::string> path;
  path.reserve(path_.size() + 1);
  path.emplace_back(name);
  path.insert(path.end(), path_.begin(), path_.end());
  return DecodeError(reason_, std::move(path));
}

namespace json_detail {

bool TreeBuilder::number_float(number_float_t value, const string_t&) {
  if (!std::isfinite(value)) throw DecodeError("number out of range");
  return put(value);
}

// The SAX interface demands this handler, though JSON text has no binary values; only the
// library's binary formats do.
bool TreeBuilder::binary(binary_t&) { throw DecodeError("not valid JSON"); }

bool TreeBuilder::start_object(std::size_t) {
  open(ordered_json::object());
  // keys_ has one entry per open object and none for arrays, so end_object pops both stacks while
  // end_array pops only stack_.
  keys_.emplace_back();
  return true;
}

bool TreeBuilder::key(string_t& key) {
  auto& object = stack_.back()->get_ref<ordered_json::object_t&>();
  // The index maps a key to its position in the object, which spares a linear search per key. It
  // holds positions, not pointers, because appending can move the members.
  auto& index = keys_.back();
  if (auto found = index.find(key); found != index.end()) {
    slot_ = &(object.begin() + static_cast<std::ptrdiff_t>(found->second))->second;
    *slot_ = nullptr;  // a repeated key: the last value wins, in the first one's place
  } else {
    // Must come before the append: the key is still intact and the current size is the position
    // the new member will get.
    index.emplace(key, object.size());
    object.emplace_back(std::move(key), nullptr);
    slot_ = &object.back().second;
  }
  return true;
}

bool TreeBuilder::end_object() {
  stack_.pop_back();
  keys_.pop_back();
  return true;
}

bool TreeBuilder::start_array(std::size_t) {
  open(ordered_json::array());
  return true;
}

bool TreeBuilder::end_array() {
  stack_.pop_back();
  return true;
}

bool TreeBuilder::parse_error(std::size_t position, const std::string&,
                              const nlohmann::detail::exception&) {
  // The library's message quotes the offending input, which came from outside.
  throw DecodeError("not valid JSON (at byte " + std::to_string(position) + ")");
}

// Puts a value at the root, at the end of the open array, or in the slot that key() prepared, and
// returns its final address. Pointers on stack_ stay valid because a container gets no new
// elements while one of its children is open.
ordered_json* TreeBuilder::place(ordered_json value) {
  if (stack_.empty()) {
    root_ = std::move(value);
    return &root_;
  }
  ordered_json* parent = stack_.back();
  if (parent->is_array()) {
    auto& array = parent->get_ref<ordered_json::array_t&>();
    array.push_back(std::move(value));
    return &array.back();
  }
  *slot_ = std::move(value);
  return slot_;
}

void TreeBuilder::open(ordered_json container) {
  // With a limit of 64, the 65th nested container is refused before it is stored.
  if (stack_.size() >= maxDepth_) throw DecodeError("nested too deeply");
  stack_.push_back(place(std::move(container)));
}

}  // namespace json_detail

namespace {

std::string_view trimmed(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A decimal number written as text: digits with an optional sign, fraction and exponent.
std::optional<double> parseNumber(std::string_view text, std::optional<std::int64_t>& exact) {
  text = trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // from_chars accepts no leading plus, so one was removed above; a second one, as in "++5", is
  // rejected.
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t whole = 0;
  auto [wholeEnd, wholeError] = std::from_chars(text.data(), text.data() + text.size(), whole);
  // Whole numbers keep all their digits through exact: 9007199254740993 would lose its last digit
  // as a double. "12.5" stops at the dot, and a value too big for int64 reports an error, so both
  // go on to the double reading.
  if (wholeError == std::errc() && wholeEnd == text.data() + text.size()) {
    exact = whole;
    return static_cast<double>(whole);
  }
  // from_chars also reads "inf" and "nan"; only digits are numbers here.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'e' || c == 'E' || c == '+';
  });
  if (!plain) return std::nullopt;
  double number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) {
    return std::nullopt;
  }
  return number;
}

std::int64_t roundedInRange(double number, std::int64_t min, std::int64_t max) {
  if (!std::isfinite(number)) json_detail::failKind("a finite number");
  const double rounded = std::round(number);          // half away from zero
  constexpr double kTwoTo63 = 9223372036854775808.0;  // the first value past int64
  // The maximum of int64 becomes 2^63 when converted to double, so comparing with max alone would
  // let 2^63 through and the cast below would overflow.
  if (rounded >= kTwoTo63 || rounded < static_cast<double>(min) ||
      rounded > static_cast<double>(max)) {
    throw DecodeError("integer out of range");
  }
  return static_cast<std::int64_t>(rounded);
}

// Dates outside this span have no calendar form that peers agree on.
constexpr double kMaxEpochMillis = 8.64e15;

}  // namespace

ordered_json parseJson(std::string_view text, std::size_t maxDepth, std::size_t maxBytes) {
  if (text.size() > maxBytes) throw DecodeError("too large");
  json_detail::TreeBuilder builder(maxDepth);
  // The result is not checked because a syntax error throws from parse_error.
  ordered_json::sax_parse(text.begin(), text.end(), &builder);
  return builder.take();
}

std::string dumpJson(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

namespace json_detail {

void failMissing() { throw DecodeError("missing"); }
void failKind(const char* expected) { throw DecodeError(std::string("expected ") + expected); }
void failEnum() { throw DecodeError("unknown name"); }

QString textFrom(const ordered_json& value) {
  // A string is taken without quotes; other values give their compact JSON, such as true or [1,2].
  if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  return QString::fromStdString(dumpJson(value));
}

std::int64_t int64From(const ordered_json& value, std::int64_t min, std::int64_t max) {
  // Tested first because is_number_integer also holds for unsigned values, and a number above the
  // int64 maximum would turn negative if read as signed.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(max)) throw DecodeError("integer out of range");
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < min || number > max) throw DecodeError("integer out of range");
    return number;
  }
  if (value.is_number_float()) return roundedInRange(value.get<double>(), min, max);
  // Other kinds go through their text: "2.5" gives 3, while true or an array is not a number.
  std::optional<std::int64_t> exact;
  const auto number = parseNumber(textFrom(value).toStdString(), exact);
  if (!number) failKind("a number");
  if (exact) {
    if (*exact < min || *exact > max) throw DecodeError("integer out of range");
    return *exact;
  }
  return roundedInRange(*number, min, max);
}

double doubleFrom(const ordered_json& value) {
  if (value.is_number()) {
    const auto number = value.get<double>();
    if (!std::isfinite(number)) failKind("a finite number");
    return number;
  }
  std::optional<std::int64_t> exact;
  const auto number = parseNumber(textFrom(value).toStdString(), exact);
  if (!number) failKind("a number");
  return *number;
}

// Does not fail on an unexpected kind: "1", "TRUE" and arrays all read as false.
bool boolFrom(const ordered_json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  return value.is_string() && value.get_ref<const std::string&>() == "true";
}

QDateTime dateTimeFrom(const ordered_json& value) {
  if (value.is_number()) {
    const double millis = value.get<double>();
    // Checked before the conversions below, since casting a double outside the integer's range is
    // undefined.
    if (!std::isfinite(millis) || std::fabs(millis) > kMaxEpochMillis) {
      throw DecodeError("date-time out of range");
    }
    if (value.is_number_float()) {
      return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::round(millis)), Qt::UTC);
    }
    return QDateTime::fromMSecsSinceEpoch(value.get<std::int64_t>(), Qt::UTC);
  }
  if (!value.is_string()) failKind("a date-time");
  const auto text = QString::fromStdString(value.get_ref<const std::string&>()).trimmed();
  // Text without an offset or Z is taken as local time by Qt.
  QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid() ||
      std::fabs(static_cast<double>(parsed.toMSecsSinceEpoch())) > kMaxEpochMillis) {
    throw DecodeError("not a date-time");
  }
  return parsed;
}

QString dateTimeText(const QDateTime& value) {
  // Converting to UTC first makes the literal Z true: 12:00 at +02:00 is written as 10:00:00.000Z.
  return value.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

}  // namespace json_detail

}  // namespace bryndle
