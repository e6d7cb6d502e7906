/*
 * Checks the helpers that take a file name apart and put it together again. The numbering rules
 * are a table of name, count and expected result, which one parameterised test feeds to withCount.
 * Joining an extension and cutting a path down to its folder part are checked inline, without
 * shared state.
 */
#include "common/util/file_name_counter.h"

#include <gtest/gtest.h>

namespace bryndle {
namespace {

struct CountCase {
  const char* name;
  int count;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CountCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const CountCase& value, std::ostream* out) {
  *out << '"' << value.name << "\", " << value.count;
}

class WithCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(WithCountTest, NumbersTheBaseAndLowerCasesTheExtension) {
  const auto& param = GetParam();
  EXPECT_EQ(withCount(QString::fromUtf8(param.name), param.count),
            QString::fromUtf8(param.expected));
}

// With ".bashrc" the base is empty, so the result starts with the blank of " (2)". With "name."
// the extension is empty and the dot goes too.
INSTANTIATE_TEST_SUITE_P(Names, WithCountTest,
                         testing::Values(CountCase{"a.txt", 2, "a (2).txt"},
                                         CountCase{"Report.PDF", 2, "Report (2).pdf"},
                                         CountCase{"Photo.JPG", 2, "Photo (2).jpg"},
                                         CountCase{"README", 2, "README (2)"},
                                         // An existing number is replaced, not piled up.
                                         CountCase{"photo (2).jpg", 2, "photo (2).jpg"},
                                         CountCase{"photo (2).jpg", 3, "photo (3).jpg"},
                                         CountCase{"photo (12)", 13, "photo (13)"},
                                         // Only a blank, brackets and digits count as a number.
                                         CountCase{"photo(2).jpg", 3, "photo(2) (3).jpg"},
                                         CountCase{"photo (x).jpg", 2, "photo (x) (2).jpg"},
                                         // Only the last dot splits.
                                         CountCase{"archive.tar.GZ", 4, "archive.tar (4).gz"},
                                         CountCase{".bashrc", 2, " (2).bashrc"},
                                         CountCase{"name.", 2, "name (2)"},
                                         CountCase{"über (9).TXT", 10, "über (10).txt"}));

TEST(WithExtensionTest, AddsTheDotOnlyForAnExtension) {
  EXPECT_EQ(withExtension(QStringLiteral("a"), QStringLiteral("txt")), QStringLiteral("a.txt"));
  // An empty extension must not leave a trailing dot, as "a." would.
  EXPECT_EQ(withExtension(QStringLiteral("a"), QString()), QStringLiteral("a"));
}

TEST(ParentPathTest, IsTheTextBeforeTheLastSlashOfEitherKind) {
  EXPECT_EQ(parentPath(QStringLiteral("docs/2024/a.txt")), QStringLiteral("docs/2024"));
  // Backslashes come back as forward slashes, so callers have one separator to handle.
  EXPECT_EQ(parentPath(QStringLiteral("docs\\2024\\a.txt")), QStringLiteral("docs/2024"));
  EXPECT_EQ(parentPath(QStringLiteral("docs/a\\b.txt")), QStringLiteral("docs/a"));
  // Equality treats null and empty strings alike, so either may be returned here.
  EXPECT_EQ(parentPath(QStringLiteral("a.txt")), QString());
}

}  // namespace
}  // namespace bryndle
