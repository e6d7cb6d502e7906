/*
 * Checks that logical pixels scaled by a monitor's dpi, with 96 as factor one, have their
 * fractions cut off and not rounded.
 */
#include <gtest/gtest.h>

#include <array>

#include "dpi_scale.h"

namespace bryndle::runner {
namespace {

struct DpiCase {
  unsigned dpi;
  int x;
  int y;
  int width;
  int height;
};

// The main window asks for (10, 10) and 500 x 600 logical pixels.
constexpr std::array kDpiCases = {
    DpiCase{96, 10, 10, 500, 600},
    DpiCase{120, 12, 12, 625, 750},  // 12.5 is truncated toward zero
    DpiCase{144, 15, 15, 750, 900},
    DpiCase{192, 20, 20, 1000, 1200},
};

class MainWindowScaling : public testing::TestWithParam<DpiCase> {};

TEST_P(MainWindowScaling, ScalesOriginAndSizeTruncatingTowardZero) {
  const DpiCase& expected = GetParam();
  // At 120 dpi the factor is 120 / 96 = 1.25, so 10 gives 12.5 and then 12, while 500 gives
  // exactly 625.
  const double scale = ScaleFactorForDpi(expected.dpi);
  EXPECT_EQ(Scale(10, scale), expected.x);
  EXPECT_EQ(Scale(10, scale), expected.y);
  EXPECT_EQ(Scale(500, scale), expected.width);
  EXPECT_EQ(Scale(600, scale), expected.height);
}

// The dpi becomes the test's name, so a value may stand in the table only once.
INSTANTIATE_TEST_SUITE_P(Dpi, MainWindowScaling, testing::ValuesIn(kDpiCases),
                         [](const auto& info) { return std::to_string(info.param.dpi); });

}  // namespace
}  // namespace bryndle::runner
