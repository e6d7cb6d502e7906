/*
 * Runs a table of UTF-16 inputs through the conversion to UTF-8, compared byte for byte, and
 * through the replacement of unpaired surrogates, which must keep the number of code units.
 */
#include <gtest/gtest.h>

#include "utf16_cases.h"
#include "utf16_text.h"

namespace bryndle::runner {
namespace {

class Utf16Conversion : public testing::TestWithParam<test::Utf16Case> {};

TEST_P(Utf16Conversion, GivesExactlyTheUtf8Bytes) {
  EXPECT_EQ(Utf8FromUtf16(GetParam().utf16), GetParam().utf8);
}

TEST_P(Utf16Conversion, NeverEmptiesOrShortensAnArgument) {
  const std::u16string clean = ReplaceUnpairedSurrogates(GetParam().utf16);
  EXPECT_EQ(clean.size(), GetParam().utf16.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf16Conversion, testing::ValuesIn(test::kUtf16Cases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             // GoogleTest wants only letters, digits and underscores in a
                             // parameter's name. The cast keeps isalnum() defined for negative
                             // chars.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace bryndle::runner
