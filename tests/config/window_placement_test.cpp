/*
 * Checks where the main window opens and what is remembered of its place. The pure functions
 * initialPlacement and isInScreenBounds are run over tables of screen layouts, with no real
 * display involved. The controller tests then store a placement through the persistence, read it
 * back and apply it to a fake window manager that records the rectangle and the calls. A placement
 * without a position stands for a centred window throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "provider/persistence_test_support.h"
#include "provider/window_dimensions_controller.h"
#include "support/fake_plugins.h"

namespace bryndle {
namespace {

using plugins::ScreenInfo;
using Screens = std::vector<ScreenInfo>;

// The first rectangle is the whole screen and the second the part left free by panels. Tests that
// leave the second one empty stand for a system that cannot tell.
ScreenInfo screen(QRect geometry, QRect available, bool primary = false) {
  return ScreenInfo{geometry, available, 1.0, primary};
}

// One 1920 × 1080 screen with a 40-pixel panel at the bottom.
const Screens kOne{screen({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true)};
// A 1280 × 1024 monitor left of the primary one.
const Screens kLeftOfPrimary{screen({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true),
                             screen({-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1024})};
// A short monitor right of the primary one: below it there is no screen.
const Screens kShortRight{screen({0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true),
                          screen({1920, 0, 1280, 600}, {1920, 0, 1280, 600})};
// Comparisons with NaN are false, so a range check written as "reject if outside" would let it
// through. The tables include it for that reason.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The expected placement holds a size and an optional position. The name is printed when a case
// fails, because the generated test names carry only an index.
struct PlacementCase {
  const char* name;
  Screens screens;
  bool savePlacement;
  std::optional<WindowDimensions> stored;
  InitialPlacement expected;
};

class InitialPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// The whole result is compared at once, so a right size with a wrong position fails too.
TEST_P(InitialPlacementTest, RestoresOnlyWhatLiesOnAScreenElseTheDefaultCentred) {
  const PlacementCase& c = GetParam();
  EXPECT_EQ(initialPlacement(c.screens, c.savePlacement, c.stored), c.expected) << c.name;
}

// The default size depends on the primary screen's width: 900 by 600 from 1200 pixels up, 400 by
// 500 at 1199 or with no screen. A stored size is raised to the minimum while its position stays,
// so 300 by 200 at (100, 100) opens as 400 by 500 there. The top of the window decides whether it
// lies on a screen: a height of 900 is accepted on the 600-pixel monitor at y 100, but a window
// starting at y 700 is not.
INSTANTIATE_TEST_SUITE_P(
    Table, InitialPlacementTest,
    ::testing::Values(
        PlacementCase{
            "nothing stored, wide primary", kOne, true, std::nullopt, {{900, 600}, std::nullopt}},
        PlacementCase{"primary exactly 1200 wide",
                      {screen({0, 0, 1200, 800}, {0, 0, 1200, 760}, true)},
                      true,
                      std::nullopt,
                      {{900, 600}, std::nullopt}},
        PlacementCase{"primary 1199 wide",
                      {screen({0, 0, 1199, 800}, {0, 0, 1199, 760}, true)},
                      true,
                      std::nullopt,
                      {{400, 500}, std::nullopt}},
        PlacementCase{"the primary screen decides, not the first",
                      {screen({0, 0, 1024, 768}, {0, 0, 1024, 768}),
                       screen({1024, 0, 1920, 1080}, {1024, 0, 1920, 1080}, true)},
                      true,
                      std::nullopt,
                      {{900, 600}, std::nullopt}},
        PlacementCase{"no visible area known: the whole screen",
                      {screen({0, 0, 1600, 900}, QRect(), true)},
                      true,
                      std::nullopt,
                      {{900, 600}, std::nullopt}},
        PlacementCase{"stored on the screen",
                      kOne,
                      true,
                      WindowDimensions{200, 150, 800, 600},
                      {{800, 600}, QPoint(200, 150)}},
        PlacementCase{"stored on a monitor that was removed",
                      kOne,
                      true,
                      WindowDimensions{2500, 100, 800, 600},
                      {{900, 600}, std::nullopt}},
        PlacementCase{"stored on the monitor left of the primary",
                      kLeftOfPrimary,
                      true,
                      WindowDimensions{-1000, 100, 800, 600},
                      {{800, 600}, QPoint(-1000, 100)}},
        PlacementCase{"stored below the short monitor, in no screen",
                      kShortRight,
                      true,
                      WindowDimensions{2000, 700, 600, 300},
                      {{900, 600}, std::nullopt}},
        PlacementCase{"title bar on the short monitor",
                      kShortRight,
                      true,
                      WindowDimensions{2000, 100, 600, 900},
                      {{600, 900}, QPoint(2000, 100)}},
        PlacementCase{"saving the placement is off",
                      kOne,
                      false,
                      WindowDimensions{200, 150, 800, 600},
                      {{900, 600}, std::nullopt}},
        PlacementCase{"stored smaller than the minimum",
                      kOne,
                      true,
                      WindowDimensions{100, 100, 300, 200},
                      {{400, 500}, QPoint(100, 100)}},
        PlacementCase{"a stored value that is not a number",
                      kOne,
                      true,
                      WindowDimensions{kNaN, 100, 800, 600},
                      {{900, 600}, std::nullopt}},
        PlacementCase{"no screens at all",
                      {},
                      true,
                      WindowDimensions{0, 0, 800, 600},
                      {{400, 500}, std::nullopt}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so the descriptive
      // texts with spaces cannot be used. Inserting a row shifts the numbers of those after it.
      return "case" + std::to_string(info.index);
    });

// Without a size only the point is tested; with one, the far corner has to fit as well.
struct BoundsCase {
  Screens screens;
  QPointF position;
  std::optional<QSizeF> size;
  bool inside;
};

// The strip begins at the smallest x, and its right limit is the sum of the widths. With a monitor
// at -1280 the sum is 1920 + 1280 = 3200, so a window at 3000 that is 200 wide just fits. Limits
// are inclusive: 1920 is inside and 1921 is not. The height excludes the panel, so 500 + 541 =
// 1041 exceeds 1040. With no screens the limits are zero, which admits the point (0, 0) but
// nothing with a size.
TEST(ScreenBoundsTest, TheScreensCountAsOneStripFromTheLeftmostOrigin) {
  const BoundsCase cases[] = {
      {kOne, {0, 0}, std::nullopt, true},
      {kOne, {1920, 1040}, std::nullopt, true},
      {kOne, {1921, 0}, std::nullopt, false},
      {kOne, {-1, 0}, std::nullopt, false},
      {kOne, {1200, 500}, QSizeF(800, 500), false},  // past the right edge
      {kOne, {100, 500}, QSizeF(800, 541), false},   // past the panel
      {kLeftOfPrimary, {-1280, 0}, QSizeF(400, 500), true},
      {kLeftOfPrimary, {-1281, 0}, std::nullopt, false},
      {kLeftOfPrimary,
       {3000, 0},
       QSizeF(200, 200),
       true},  // the sum of widths reaches past every screen
      {kOne, {kNaN, 0}, std::nullopt, false},
      {{}, {0, 0}, std::nullopt, true},
      {{}, {0, 0}, QSizeF(1, 1), false},
  };
  for (const BoundsCase& c : cases) {
    EXPECT_EQ(isInScreenBounds(c.screens, c.position, c.size), c.inside)
        << c.position.x() << "," << c.position.y();
  }
}

// GoogleTest builds a new fixture for each test, so the recorded rectangle and calls start fresh.
// Within one test they carry over from step to step.
class WindowDimensionsControllerTest : public test::SettingsFolderFixture {
 protected:
  test::FakeScreenInfo screens;
  test::FakeWindowManager window;
};

// The first round stores a known rectangle and the second stores what the window was given by the
// first. An error that shifts or grows the window a little on each start would show up in the
// second round.
TEST_F(WindowDimensionsControllerTest, StoreAndRestoreTwiceLeavesThePlacementWhereItWas) {
  const QRect placed(300, 200, 700, 550);
  for (int round = 0; round < 2; ++round) {
    auto persistence = open();
    WindowDimensionsController controller(*persistence, &screens);
    if (round == 0) {
      test::finishTask(controller.storeDimensions(placed.topLeft(), placed.size()));
    } else {
      test::finishTask(controller.storeDimensions(window.rect.topLeft(), window.rect.size()));
    }
    // Restoring goes through a newly opened persistence, so the values have to come from what was
    // stored and not from the first object's memory.
    auto reopened = open();
    WindowDimensionsController restoring(*reopened, &screens);
    restoring.initDimensionsConfiguration(window);
    EXPECT_EQ(window.rect, placed) << "round " << round;
    EXPECT_EQ(window.minimum, QSize(400, 500));
    // The calls of both rounds are kept in the same list, so centring in either one would be found
    // here.
    EXPECT_FALSE(window.calls.contains(QStringLiteral("center")));
  }
}

// The height is the missing key. A partial placement is dropped as a whole: the stored width of
// 700 is not used and the default of 900 by 600 applies.
TEST_F(WindowDimensionsControllerTest, ThreeOfFourKeysStoredGivesTheDefaultCentred) {
  writeFile(locations.normalFile(), settings({{"sk_window_offset_x", 300.0},
                                              {"sk_window_offset_y", 200.0},
                                              {"sk_window_width", 700.0}}));
  auto persistence = open();
  // Asserted first, so that the default below is known to come from the incomplete set.
  ASSERT_FALSE(persistence->getWindowLastDimensions().has_value());
  WindowDimensionsController(*persistence, &screens).initDimensionsConfiguration(window);
  EXPECT_EQ(window.rect.size(), QSize(900, 600));
  EXPECT_TRUE(window.calls.contains(QStringLiteral("center")));
}

TEST_F(WindowDimensionsControllerTest, OnWaylandTheStoredPlacementIsNotRestored) {
  // The controller is handed no platform, so it is set on the fixture before open() creates the
  // persistence.
  platform = PlatformEnvironment{TargetPlatform::Linux, QStringLiteral("wayland")};
  auto persistence = open();
  // All four values are stored, and they match the placement that is restored in the first
  // controller test. The default below therefore cannot be blamed on a missing key or a position
  // off the screen.
  test::finishTask(persistence->setWindowOffsetX(300));
  test::finishTask(persistence->setWindowOffsetY(200));
  test::finishTask(persistence->setWindowWidth(700));
  test::finishTask(persistence->setWindowHeight(550));
  WindowDimensionsController(*persistence, &screens).initDimensionsConfiguration(window);
  EXPECT_EQ(window.rect.size(), QSize(900, 600));
  EXPECT_TRUE(window.calls.contains(QStringLiteral("center")));
}

// The position is checked when it is stored, while the size is taken independently of it. The
// placement reads as complete only once a position on the screens has been accepted.
TEST_F(WindowDimensionsControllerTest, APositionOffTheScreensIsNotStoredButTheSizeIs) {
  auto persistence = open();
  WindowDimensionsController controller(*persistence, &screens);
  test::finishTask(controller.storeDimensions(QPointF(5000, 10), QSizeF(700, 550)));
  // The result is empty as long as one of the four values is missing, and the refused position
  // leaves two of them out.
  EXPECT_FALSE(persistence->getWindowLastDimensions().has_value());
  test::finishTask(controller.storePosition(QPointF(5000, 10)));
  test::finishTask(controller.storeSize(QSizeF(700, 550)));
  // This position is on a screen, so it is accepted and completes the set with the size stored
  // before it.
  test::finishTask(controller.storePosition(QPointF(10, 20)));
  EXPECT_EQ(persistence->getWindowLastDimensions(), (WindowDimensions{10, 20, 700, 550}));
}

}  // namespace
}  // namespace bryndle
