/*
 * Builds the JSON for a share from a fake activation and checks what is handed over. One table
 * holds shares that can be read, with the exact UTF-8 text expected; the other holds activations
 * of another kind or with a failing read, for which no result may come back. The fake works from
 * plain fields that a test fills before the call, and it notes the time bound given to its reads
 * so that the bounds can be checked afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>

#include "share_json.h"
#include "share_target.h"
#include "utf16_text.h"

namespace bryndle::runner {
namespace {

// Shared data as another program offers it; a read answers nothing when `failing` names it.
struct FakeActivation final : ShareActivation {
  std::optional<int> kind = kShareTargetActivationKind;
  std::optional<std::u16string> text;
  std::optional<std::u16string> uri;
  std::optional<std::vector<std::u16string>> paths;
  std::string failing;
  std::vector<std::chrono::milliseconds> bounds;

  std::optional<int> ActivationKind() override { return kind; }
  std::optional<bool> ContainsText() override {
    // No answer at all means that the formats cannot be told, which is different from false, a
    // format that is not offered.
    if (failing == "contains") return std::nullopt;
    // A format whose read is to fail is still reported as present, since otherwise there would be
    // no reason to try the read. With "uri" failing, ContainsUri() says true and ReadUri() then
    // gives nothing.
    return text.has_value() || failing == "text";
  }
  std::optional<bool> ContainsUri() override { return uri.has_value() || failing == "uri"; }
  std::optional<bool> ContainsStorageItems() override {
    return paths.has_value() || failing == "items";
  }
  std::optional<std::u16string> ReadText(std::chrono::milliseconds bound) override {
    // The bound is noted before the outcome is chosen, so a failing read leaves its bound behind
    // as well.
    bounds.push_back(bound);
    return failing == "text" ? std::nullopt : text;
  }
  std::optional<std::u16string> ReadUri(std::chrono::milliseconds bound) override {
    bounds.push_back(bound);
    return failing == "uri" ? std::nullopt : uri;
  }
  std::optional<std::vector<std::u16string>> ReadStorageItemPaths(
      std::chrono::milliseconds bound) override {
    bounds.push_back(bound);
    return failing == "items" ? std::nullopt : paths;
  }
};

struct ShareCase {
  const char* name;
  std::optional<std::u16string> text;
  std::optional<std::u16string> uri;
  std::optional<std::vector<std::u16string>> paths;
  const char* json;
};

// The escapes in the raw strings are JSON's own: a tab and U+0001 must come out escaped, while ö
// stays as UTF-8. An empty list of paths still gives an empty "attachments" array, whereas no list
// gives no such key.
const std::array kShareCases = {
    ShareCase{"plain_text", u"Hello\nworld", std::nullopt, std::nullopt,
              R"({"content":"Hello\nworld"})"},
    ShareCase{"link_wins_over_text", u"a page", u"https://example.org/a?b=1", std::nullopt,
              R"({"content":"https://example.org/a?b=1"})"},
    ShareCase{"two_files_and_an_image", std::nullopt, std::nullopt,
              std::vector<std::u16string>{u"C:\\Users\\me\\a.txt", u"D:\\b \"c\".pdf",
                                          u"C:\\pics\\K\u00f6ln.jpg"},
              R"({"attachments":[{"type":3,"path":"C:\\Users\\me\\a.txt"},)"
              R"({"type":3,"path":"D:\\b \"c\".pdf"},{"type":3,"path":"C:\\pics\\Köln.jpg"}]})"},
    ShareCase{"items_format_without_items", std::nullopt, std::nullopt,
              std::vector<std::u16string>{}, R"({"attachments":[]})"},
    ShareCase{"text_and_files", u"see\tthese\u0001", std::nullopt,
              std::vector<std::u16string>{u"C:\\x"},
              R"({"content":"see\tthese\u0001","attachments":[{"type":3,"path":"C:\\x"}]})"},
    ShareCase{"nothing_offered", std::nullopt, std::nullopt, std::nullopt, "{}"},
};

class ShareJson : public testing::TestWithParam<ShareCase> {};

TEST_P(ShareJson, WritesWhatTheApplicationReads) {
  const ShareCase& test_case = GetParam();
  FakeActivation activation;
  activation.text = test_case.text;
  activation.uri = test_case.uri;
  activation.paths = test_case.paths;
  const auto json = BuildShareTargetJson(activation);
  ASSERT_TRUE(json.has_value());
  const std::string utf8 = Utf8FromUtf16(*json);
  // The text is compared as a whole, so the order of the keys and the lack of spaces count too.
  EXPECT_EQ(utf8, test_case.json);
  // Whatever the texts hold, the result is one valid JSON object.
  EXPECT_TRUE(nlohmann::json::parse(utf8).is_object());
  for (const auto bound : activation.bounds) EXPECT_EQ(bound, kSharedDataReadBound);
}

INSTANTIATE_TEST_SUITE_P(Shares, ShareJson, testing::ValuesIn(kShareCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  std::optional<int> kind;
  const char* failing;
};

// The last column has to match the words that FakeActivation compares with, or the read would not
// fail.
constexpr std::array kFailureCases = {
    FailureCase{"not_activated", std::nullopt, ""},
    FailureCase{"launched_from_its_tile", 0, ""},
    FailureCase{"formats_cannot_be_told", kShareTargetActivationKind, "contains"},
    FailureCase{"text_read_fails", kShareTargetActivationKind, "text"},
    FailureCase{"link_read_fails", kShareTargetActivationKind, "uri"},
    FailureCase{"items_read_fails", kShareTargetActivationKind, "items"},
};

class ShareFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ShareFailure, HandsNothingOver) {
  FakeActivation activation;
  activation.kind = GetParam().kind;
  activation.failing = GetParam().failing;
  // There is readable text in every case, so a failing link or items read must hold back the text
  // as well and not hand over a part of the share.
  activation.text = u"kept private";
  EXPECT_FALSE(BuildShareTargetJson(activation).has_value());
}

INSTANTIATE_TEST_SUITE_P(Failures, ShareFailure, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bryndle::runner
