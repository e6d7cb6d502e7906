/*
 * Checks the two readers behind the start arguments: readAppOptions, which looks for known
 * options, and readSharedItems, which turns a JSON text into SharedItems. Absent or null keys are
 * accepted as empty and unknown keys are ignored, but a known key of the wrong kind must throw
 * SharedItemsFormatError.
 */
#include "provider/shared_items.h"

#include <gtest/gtest.h>

#include <array>

#include "config/app_arguments.h"

namespace bryndle {
namespace {

TEST(AppOptionsTest, OptionsAreMatchedAsWholeArguments) {
  struct Case {
    QStringList arguments;
    bool verbose;
    bool hidden;
  };
  const std::array cases{
      Case{{}, false, false},
      Case{{QStringLiteral("-v")}, true, false},
      Case{{QStringLiteral("/tmp/a"), QStringLiteral("--verbose")}, true, false},
      Case{{QStringLiteral("--hidden")}, false, true},
      Case{{QStringLiteral("-vv"), QStringLiteral("--hidden=1"), QStringLiteral("--Verbose")},
           false,
           false},
      Case{{QStringLiteral("--hidden"), QStringLiteral("-v")}, true, true},
  };
  for (const auto& c : cases) {
    const AppOptions options = readAppOptions(c.arguments);
    EXPECT_EQ(options.verbose, c.verbose) << c.arguments.join(u' ').toStdString();
    EXPECT_EQ(options.hidden, c.hidden) << c.arguments.join(u' ').toStdString();
  }
}

TEST(SharedItemsTest, ReadsEveryKnownKeyAndIgnoresUnknownOnes) {
  const SharedItems items = readSharedItems(QStringLiteral(R"({
    "content": " hello ",
    "attachments": [{"path": "C:\\a.png", "type": 0}, {"path": "/b.txt", "type": 3}],
    "recipientIdentifiers": ["x", "y"],
    "conversationIdentifier": "c", "speakableGroupName": "g", "serviceName": "s",
    "senderIdentifier": "id", "imageFilePath": null, "somethingNew": {"a": 1}
  })"));
  // The reader keeps the blanks around the content.
  EXPECT_EQ(items.content, QStringLiteral(" hello "));
  ASSERT_EQ(items.attachments.size(), 2u);
  // The backslash is doubled in the JSON as well as in this literal; the path itself holds one.
  EXPECT_EQ(items.attachments[0].path, QStringLiteral("C:\\a.png"));
  // The number 0 reads as an image and 3 as a file, the lowest and highest values accepted here.
  EXPECT_EQ(items.attachments[0].type, SharedAttachmentType::image);
  EXPECT_EQ(items.attachments[1].type, SharedAttachmentType::file);
  EXPECT_EQ(items.recipientIdentifiers, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
  EXPECT_EQ(items.conversationIdentifier, QStringLiteral("c"));
  EXPECT_EQ(items.serviceName, QStringLiteral("s"));
  EXPECT_FALSE(items.imageFilePath.has_value());
}

TEST(SharedItemsTest, MissingAndNullKeysReadAsEmpty) {
  // An object without keys and one with explicit nulls must give the same result.
  for (const char* json : {"{}", R"({"content": null, "attachments": null})"}) {
    const SharedItems items = readSharedItems(QString::fromUtf8(json));
    EXPECT_FALSE(items.content.has_value()) << json;
    EXPECT_TRUE(items.attachments.empty()) << json;
  }
}

TEST(SharedItemsTest, RejectsTextsThatAreNotObjectsOrHoldWrongKinds) {
  // Apart from the texts that are no JSON object, the rows break one rule at a time. An attachment
  // needs both a path that is a string and a type that is a whole number; 4 and -1 lie just
  // outside the accepted range, and 3.5 must not be rounded into it.
  const std::array cases{
      "",
      "not json",
      "[]",
      "\"text\"",
      "{\"content\": ",
      R"({"content": 5})",
      R"({"attachments": {}})",
      R"({"attachments": ["a.png"]})",
      R"({"attachments": [{"type": 3}]})",
      R"({"attachments": [{"path": "a"}]})",
      R"({"attachments": [{"path": 1, "type": 3}]})",
      R"({"attachments": [{"path": "a", "type": "3"}]})",
      R"({"attachments": [{"path": "a", "type": 3.5}]})",
      R"({"attachments": [{"path": "a", "type": 4}]})",
      R"({"attachments": [{"path": "a", "type": -1}]})",
      R"({"recipientIdentifiers": [1]})",
      R"({"serviceName": []})",
  };
  for (const char* json : cases) {
    EXPECT_THROW(readSharedItems(QString::fromUtf8(json)), SharedItemsFormatError) << json;
  }
}

TEST(SharedItemsTest, ErrorsNameTheKeyButNeverTheValue) {
  try {
    readSharedItems(QStringLiteral(R"({"content": 1234567})"));
    // FAIL leaves the test when nothing was thrown, so the checks in the handler cannot be skipped
    // unnoticed.
    FAIL() << "no error";
  } catch (const SharedItemsFormatError& error) {
    EXPECT_TRUE(error.message().contains(QStringLiteral("content")));
    EXPECT_FALSE(error.message().contains(QStringLiteral("1234567")));
  }
}

}  // namespace
}  // namespace bryndle
