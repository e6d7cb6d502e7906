/*
 * Pins down how records are turned into JSON, text and hashes, and how they are read back and
 * copied with changes. Small sample structs list their fields in a macro and adjust the mapping
 * through static members such as defaultedFields, jsonKey or redactedInText. Most tests decode a
 * short JSON text into one of them, or encode or print one, and compare the result exactly. Others
 * cover the JSON parser's limits and how decoding errors are worded.
 */
#include "common/model/file_type.h"
#include "core/record_hash.h"
#include "core/record_json.h"
#include "core/record_text.h"

#include <gtest/gtest.h>

#include <string>

namespace bryndle {
namespace {

struct Inner {
  int value = 0;
  bool operator==(const Inner&) const = default;
};
BRYNDLE_RECORD(Inner, value)

struct Sample {
  QString name{};
  std::optional<QString> note{};
  int count = 0;
  std::optional<std::int64_t> big{};
  bool flag = false;
  FileType kind = FileType::other;
  std::vector<QString> tags{};
  OrderedSet<QString> set{};
  OrderedMap<QString, int> map{};
  std::optional<Inner> inner{};
  // These fields keep their initialiser when the key is missing or null. The optional fields need
  // no entry, as they become empty; name is neither optional nor listed, so decoding fails without
  // it.
  static constexpr std::array<std::string_view, 6> defaultedFields{"count", "flag", "kind",
                                                                   "tags",  "set",  "map"};
  bool operator==(const Sample&) const = default;
};
// The order of this list is the order of the keys in the JSON and of the fields in the text form.
BRYNDLE_RECORD(Sample, name, note, count, big, flag, kind, tags, set, map, inner)

struct SampleChanges {
  std::optional<QString> name{};
  // The field is itself optional, so a plain optional could not tell "leave it" from "make it
  // empty". The wrapper adds that third state; name needs none, as it can't be empty.
  Replace<std::optional<QString>> note{};
  std::optional<int> count{};
};
BRYNDLE_CHANGES(SampleChanges, name, note, count)

struct Defaulted {
  QString id{};
  bool custom = false;
  bool strictFlag = false;
  static constexpr std::array<std::string_view, 2> defaultedFields{"custom", "strictFlag"};
  // Runs on the JSON value before it is decoded, and turns anything but a real true into false.
  // The type is tested first because get<bool>() throws on other types.
  static void adjustInput(std::string_view field, ordered_json& value) {
    if (field == "strictFlag") value = value.is_boolean() && value.get<bool>();
  }
};
BRYNDLE_RECORD(Defaulted, id, custom, strictFlag)

struct Renamed {
  std::optional<int> first{};
  std::optional<int> second{};
  // Empty fields are left out of the JSON altogether instead of being written as null.
  static constexpr bool omitEmptyFields = true;
  static std::string_view jsonKey(std::string_view field) {
    return field == "first" ? "one" : "two";
  }
};
BRYNDLE_RECORD(Renamed, first, second)

struct Secretive {
  QString visible{};
  std::optional<QString> token{};
  OrderedMap<QString, QString> tokens{};
  QString server{};
  QByteArray bytes{};
  // A redacted field keeps its name in the text and shows asterisks for its value; in a map the
  // keys stay readable. A hidden field, as listed below, does not appear at all.
  static constexpr std::array<std::string_view, 2> redactedInText{"token", "tokens"};
  static constexpr std::array<std::string_view, 1> hiddenInText{"server"};
};
BRYNDLE_RECORD(Secretive, visible, token, tokens, server, bytes)

Sample decodeSample(const char* text) { return deserialize<Sample>(text); }

TEST(RecordJson, EncodesEveryFieldInTableOrderWithEmptyFieldsAsNull) {
  Sample sample{};
  sample.name = QStringLiteral("a");
  sample.tags = {QStringLiteral("x")};
  sample.set.insert(QStringLiteral("s"));
  sample.map.insertOrAssign(QStringLiteral("k"), 2);
  EXPECT_EQ(dumpJson(toJson(sample)),
            R"({"name":"a","note":null,"count":0,"big":null,"flag":false,"kind":"other",)"
            R"("tags":["x"],"set":["s"],"map":{"k":2},"inner":null})");
}

TEST(RecordJson, RecordThatOmitsEmptyFieldsUsesItsOwnKeys) {
  EXPECT_EQ(dumpJson(toJson(Renamed{})), "{}");
  EXPECT_EQ(dumpJson(toJson(Renamed{.first = 1, .second = std::nullopt})), R"({"one":1})");
  // Reading goes through the same renamed keys as writing, and the absent "one" just leaves first
  // empty.
  EXPECT_EQ(deserialize<Renamed>(R"({"two": 2})").second, 2);
}

TEST(RecordJson, MissingKeyAndNullAreAlike) {
  const auto missing = decodeSample(R"({"name":"a"})");
  const auto nulls =
      decodeSample(R"({"name":"a","note":null,"big":null,"inner":null,"count":null,"flag":null,)"
                   R"("kind":null,"tags":null,"set":null,"map":null})");
  EXPECT_EQ(missing.note, std::nullopt);
  // Only the name differs from a fresh Sample, so every missing field has its initial value.
  EXPECT_EQ(missing, Sample{.name = QStringLiteral("a")});
  EXPECT_EQ(nulls, missing);
}

TEST(RecordJson, UnknownKeysAreIgnored) {
  EXPECT_EQ(decodeSample(R"({"name":"a","extra":{"deep":[1,2]}})").name, QStringLiteral("a"));
}

struct IntegerCase {
  const char* json;
  std::optional<int> expected;  // none: decoding fails
};

class IntegerReading : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerReading, ParsesTextAndRoundsHalfAwayFromZero) {
  // The case is pasted in unquoted, so it can stand for a number, a quoted text or any other JSON
  // value.
  const std::string text = std::string(R"({"name":"a","count":)") + GetParam().json + "}";
  if (GetParam().expected) {
    EXPECT_EQ(decodeSample(text.c_str()).count, *GetParam().expected) << GetParam().json;
  } else {
    EXPECT_THROW(decodeSample(text.c_str()), DecodeError) << GetParam().json;
  }
}

// Halves round away from zero: 12.5 gives 13, -12.5 gives -13, and the text "2.5" gives 3. Numbers
// in text may have spaces around them or an exponent. A value outside int is an error and is not
// clamped: 2147483648 is one above the largest 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerReading,
    testing::Values(IntegerCase{"5", 5}, IntegerCase{R"("47258")", 47258}, IntegerCase{"12.5", 13},
                    IntegerCase{"-12.5", -13}, IntegerCase{"12.4", 12}, IntegerCase{R"("2.5")", 3},
                    IntegerCase{R"(" 7 ")", 7}, IntegerCase{R"("1e3")", 1000},
                    IntegerCase{R"("abc")", std::nullopt}, IntegerCase{"true", std::nullopt},
                    IntegerCase{R"("")", std::nullopt}, IntegerCase{"[1]", std::nullopt},
                    IntegerCase{R"("inf")", std::nullopt}, IntegerCase{R"("nan")", std::nullopt},
                    IntegerCase{"2147483648", std::nullopt}, IntegerCase{"1e30", std::nullopt},
                    IntegerCase{R"("99999999999999999999")", std::nullopt},
                    IntegerCase{"18446744073709551615", std::nullopt}));

TEST(RecordJson, WideIntegersKeepEveryDigit) {
  // This is 2^53 + 1, which a double can't hold; a detour through floating point would end in 2
  // instead of 3.
  EXPECT_EQ(decodeSample(R"({"name":"a","big":"9007199254740993"})").big, 9007199254740993LL);
  EXPECT_EQ(decodeSample(R"({"name":"a","big":-9223372036854775808})").big,
            std::numeric_limits<std::int64_t>::min());
  // One above the largest 64-bit value must fail instead of wrapping round to the minimum. The
  // next case, 9.3e18, is beyond the same limit of about 9.22e18 but arrives as a floating-point
  // number.
  EXPECT_THROW(decodeSample(R"({"name":"a","big":9223372036854775808})"), DecodeError);
  EXPECT_THROW(decodeSample(R"({"name":"a","big":9.3e18})"), DecodeError);
}

TEST(RecordJson, BooleansAreTrueOnlyForNonZeroNumbersOrTheTextTrue) {
  // Values of the wrong kind read as false here and don't fail, unlike in integer fields. Text
  // counts only when it is exactly "true", so "True" and "1" are false.
  const std::pair<const char*, bool> cases[] = {
      {"true", true},    {"false", false},    {"1", true},         {"0", false},
      {"0.5", true},     {R"("true")", true}, {R"("yes")", false}, {R"("True")", false},
      {R"("1")", false}, {"[]", false},       {"{}", false}};
  for (const auto& [json, expected] : cases) {
    const std::string text = std::string(R"({"name":"a","flag":)") + json + "}";
    EXPECT_EQ(decodeSample(text.c_str()).flag, expected) << json;
  }
}

TEST(RecordJson, TextFieldsTakeAnyValueByItsTextForm) {
  // A nested object is kept as its compact JSON text.
  const std::pair<const char*, const char*> cases[] = {
      {"42", "42"}, {"true", "true"}, {"1.5", "1.5"}, {R"({"a":[1]})", R"({"a":[1]})"}};
  for (const auto& [json, expected] : cases) {
    const std::string text = std::string(R"({"name":)") + json + "}";
    EXPECT_EQ(decodeSample(text.c_str()).name, QString::fromUtf8(expected)) << json;
  }
}

TEST(RecordJson, EnumerationsReadExactNamesWithTheirFallback) {
  EXPECT_EQ(decodeSample(R"({"name":"a","kind":"video"})").kind, FileType::video);
  // Names are case-sensitive, and an unknown name or a value that is no text falls back to other
  // instead of failing the whole record.
  EXPECT_EQ(decodeSample(R"({"name":"a","kind":"VIDEO"})").kind, FileType::other);
  EXPECT_EQ(decodeSample(R"({"name":"a","kind":3})").kind, FileType::other);
}

TEST(RecordJson, CollectionsReadElementByElement) {
  // Elements follow the rules of single fields: the number 1 becomes the text "1", and the text
  // "3" becomes the int 3. The repeated "x" is dropped, which leaves two entries in the set.
  const auto sample = decodeSample(
      R"({"name":"a","tags":[1,"b"],"set":["x","y","x"],"map":{"k":"3"},"inner":{"value":2}})");
  EXPECT_EQ(sample.tags, (std::vector<QString>{QStringLiteral("1"), QStringLiteral("b")}));
  EXPECT_EQ(sample.set.size(), 2u);
  EXPECT_EQ(*sample.map.find(QStringLiteral("k")), 3);
  EXPECT_EQ(sample.inner, Inner{2});
  // A missing or null collection gives the default, but one of the wrong shape is an error, and so
  // is a null element inside a list.
  EXPECT_THROW(decodeSample(R"({"name":"a","tags":"x"})"), DecodeError);
  EXPECT_THROW(decodeSample(R"({"name":"a","tags":[null]})"), DecodeError);
  EXPECT_THROW(decodeSample(R"({"name":"a","map":[]})"), DecodeError);
}

TEST(RecordJson, DefaultsAndInputHooksApplyToMissingKeys) {
  const auto missing = deserialize<Defaulted>(R"({"id":"x"})");
  EXPECT_FALSE(missing.custom);
  EXPECT_FALSE(missing.strictFlag);
  // An ordinary flag would read this text as true; the hook has already replaced it with false.
  EXPECT_FALSE(deserialize<Defaulted>(R"({"id":"x","strictFlag":"true"})").strictFlag);
  EXPECT_TRUE(deserialize<Defaulted>(R"({"id":"x","strictFlag":true})").strictFlag);
  // The id has neither a default nor an optional type, so its absence fails the record.
  EXPECT_THROW(deserialize<Defaulted>(R"({"custom":true})"), DecodeError);
}

TEST(RecordJson, ErrorsNameTheChainOfRecordsAndKeysButNeverTheValue) {
  try {
    // The path alternates between record names and keys, one pair for each level: Sample, inner,
    // then Inner, value. The offending text must not show up in the message, which the exact
    // comparison ensures.
    decodeSample(R"({"name":"a","inner":{"value":"secret-value"}})");
    FAIL() << "decoding should fail";
  } catch (const DecodeError& error) {
    EXPECT_EQ(std::string(error.what()), "Sample.inner.Inner.value: expected a number");
    EXPECT_EQ(error.path(), (std::vector<std::string>{"Sample", "inner", "Inner", "value"}));
  }
  try {
    decodeSample(R"({"tags":["x"]})");
    FAIL() << "decoding should fail";
  } catch (const DecodeError& error) {
    EXPECT_EQ(std::string(error.what()), "Sample.name: missing");
  }
  try {
    // One closing bracket too many makes this a syntax error, raised before any record is
    // involved. Its message must not quote the input either.
    decodeSample(R"({"name":"a","tags":[]],)");
    FAIL() << "parsing should fail";
  } catch (const DecodeError& error) {
    EXPECT_EQ(std::string(error.what()).find("]]"), std::string::npos);
  }
  EXPECT_THROW(decodeSample(R"(["name"])"), DecodeError);
  // A default-constructed JSON value is null. At the top level that is an error, not a record with
  // all its keys missing.
  EXPECT_THROW(fromJson<Sample>(ordered_json()), DecodeError);
}

TEST(ParseJson, RefusesWhatNoPeerShouldSend) {
  // Nesting 100 deep is refused and 10 deep is accepted, so the default limit has to lie between
  // the two.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  EXPECT_THROW(parseJson(deep), DecodeError);
  EXPECT_NO_THROW(parseJson(std::string(10, '[') + std::string(10, ']')));
  // The number is valid JSON but exceeds the range of a double, so it must be refused and not
  // become infinity.
  EXPECT_THROW(parseJson("1e400"), DecodeError);
  EXPECT_THROW(parseJson("NaN"), DecodeError);
  EXPECT_THROW(parseJson("\"\xff\xfe\""), DecodeError);
  EXPECT_THROW(parseJson(""), DecodeError);
  EXPECT_THROW(parseJson("{} trailing"), DecodeError);
  // The last argument limits the input's length: the text has 15 characters, more than the 8
  // allowed.
  EXPECT_THROW(parseJson(R"(["long enough"])", kMaxJsonDepth, 8), DecodeError);
}

TEST(ParseJson, RepeatedKeysKeepTheLastValueInTheFirstPlace) {
  EXPECT_EQ(dumpJson(parseJson(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
}

TEST(ParseJson, ReadsObjectsWithVeryManyKeys) {
  std::string text = "{";
  // With this many keys, comparing each new key with all earlier ones to find repeats would take
  // about 200,000² / 2, or 20 billion, comparisons. The comma goes before every key but the first.
  for (int i = 0; i < 200000; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
  text += "}";
  EXPECT_EQ(parseJson(text).size(), 200000u);
}

TEST(DumpJson, ReplacesInvalidUtf8InsteadOfThrowing) {
  ordered_json value = {{"fileName", std::string("bad\xff.txt")}};
  // The stray byte becomes U+FFFD, whose UTF-8 form is EF BF BD, and the text around it is kept.
  EXPECT_EQ(dumpJson(value), "{\"fileName\":\"bad\xef\xbf\xbd.txt\"}");
}

TEST(RecordEquality, SetsAndMapsCompareRegardlessOfOrder) {
  Sample a{.name = QStringLiteral("a")};
  Sample b = a;
  a.set = {QStringLiteral("1"), QStringLiteral("2")};
  b.set = {QStringLiteral("2"), QStringLiteral("1")};
  a.map = {{QStringLiteral("x"), 1}, {QStringLiteral("y"), 2}};
  b.map = {{QStringLiteral("y"), 2}, {QStringLiteral("x"), 1}};
  EXPECT_EQ(a, b);
  // Records that compare equal need equal hashes, so hashing must ignore the order of sets and
  // maps just as equality does. The text form still shows the order of insertion.
  EXPECT_EQ(hashOf(a), hashOf(b));
  EXPECT_EQ(toText(a.set), QStringLiteral("{1, 2}"));
  b.map.insertOrAssign(QStringLiteral("x"), 5);
  EXPECT_NE(a, b);
  EXPECT_NE(hashOf(a), hashOf(b));
  a.tags = {QStringLiteral("1"), QStringLiteral("2")};
  // Copying a also undoes the change to the map, so the order of the tags is the only difference
  // left. Lists, unlike sets, compare by position.
  b = a;
  b.tags = {QStringLiteral("2"), QStringLiteral("1")};
  EXPECT_NE(a, b);
}

TEST(RecordCopy, MarkerTellsNotGivenFromEmpty) {
  const Sample original{.name = QStringLiteral("a"), .note = QStringLiteral("n"), .count = 3};
  EXPECT_EQ(applyChanges(original, SampleChanges{}), original);
  // An explicitly given empty note clears the field, whereas in the first case above the note was
  // not given and stayed.
  const auto emptied = applyChanges(original, SampleChanges{.note = std::nullopt});
  EXPECT_EQ(emptied.note, std::nullopt);
  EXPECT_EQ(emptied.count, 3);
  // For name an empty optional means "not given", so the old name survives even though it is
  // written out here.
  const auto kept = applyChanges(original, SampleChanges{.name = std::nullopt, .count = 4});
  EXPECT_EQ(kept.name, QStringLiteral("a"));
  EXPECT_EQ(kept.note, QStringLiteral("n"));
  EXPECT_EQ(kept.count, 4);
  EXPECT_EQ(original.count, 3);
}

TEST(RecordText, ListsFieldsByNameWithoutQuotes) {
  Sample sample{.name = QStringLiteral("a"), .count = 2, .tags = {QStringLiteral("x")}};
  sample.map.insertOrAssign(QStringLiteral("k"), 1);
  // The brackets tell the kinds of collection apart: round for lists, curly for sets and maps.
  // Enumeration values carry their type's name.
  EXPECT_EQ(toText(sample),
            QStringLiteral("Sample(name: a, note: null, count: 2, big: null, flag: false, "
                           "kind: FileType.other, tags: (x), set: {}, map: {k: 1}, inner: null)"));
}

TEST(RecordText, HidesSecretsAndByteContents) {
  Secretive value{.visible = QStringLiteral("v"),
                  .token = QStringLiteral("tok-123"),
                  .tokens = {{QStringLiteral("file"), QStringLiteral("tok-456")}},
                  .server = QStringLiteral("srv"),
                  .bytes = QByteArray("hello")};
  const auto text = toText(value);
  // The server is missing entirely, and the byte array appears only as its length, 5 for "hello".
  EXPECT_EQ(text,
            QStringLiteral("Secretive(visible: v, token: ***, tokens: {file: ***}, bytes: 5)"));
  // An empty token prints as null and not as asterisks, so the text still tells whether one was
  // set.
  value.token.reset();
  EXPECT_TRUE(toText(value).contains(QStringLiteral("token: null")));
}

}  // namespace
}  // namespace bryndle

namespace bryndle {
namespace {

// A record kept outside the mapping rules, with a text form of its own.
struct Handwritten {
  QString secret;
};
// Being in the type's own namespace, this overload can be found by argument-dependent lookup from
// generic code. The parameter has no name, so the member's value can't reach the text.
QString toText(const Handwritten&) { return QStringLiteral("Handwritten(<secret>)"); }

struct Holder {
  std::optional<Handwritten> inner{};
};
BRYNDLE_RECORD(Holder, inner)

TEST(RecordText, NestedValuesUseTheirOwnHandWrittenForm) {
  // The call is qualified because the toText above hides those of the outer namespace from an
  // unqualified lookup here. The optional must hand its content to the handwritten form.
  EXPECT_EQ(bryndle::toText(Holder{.inner = Handwritten{QStringLiteral("pw")}}).toStdString(),
            "Holder(inner: Handwritten(<secret>))");
}

}  // namespace
}  // namespace bryndle
