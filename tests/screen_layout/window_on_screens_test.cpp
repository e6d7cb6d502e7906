// Runs on Qt's offscreen platform with the screen layout of three_screens.json: a primary
// screen of 1920 × 1080 at the origin, one of 1280 × 1024 left of it and one of 1280 × 720
// 80 pixels right of it (a gap between them). The real screen and window plug-ins work a real
// window here.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include "plugins/linux/linux_screen_info.h"
#include "plugins/linux/linux_window_manager.h"
#include "provider/persistence_test_support.h"
#include "provider/window_dimensions_controller.h"

namespace bryndle {
namespace {

class WindowOnScreensTest : public test::SettingsFolderFixture {
 protected:
  void SetUp() override {
    // The numbers in the tests hold for this layout only, so a run with other screens stops here
    // and does not fail later with puzzling positions.
    ASSERT_EQ(QGuiApplication::screens().size(), 3) << "run with the layout of three_screens.json";
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));
  }

  // Opens the window as start-up does, from what the store holds.
  void place(QMainWindow& window) {
    // The store is opened anew, so the window gets what was written and not what an earlier object
    // remembers. The placement is applied before the window is shown, and the events are drained
    // so that position and screen are settled when a test reads them.
    auto persistence = open();
    plugins::LinuxWindowManager manager(&window);
    WindowDimensionsController(*persistence, &screens).initDimensionsConfiguration(manager);
    window.show();
    test::drainEvents();
  }

  // The four values are separate settings, and each write is waited for. The store is closed again
  // on return, before place() opens its own.
  void store(QRect placement) {
    auto persistence = open();
    test::finishTask(persistence->setWindowOffsetX(placement.x()));
    test::finishTask(persistence->setWindowOffsetY(placement.y()));
    test::finishTask(persistence->setWindowWidth(placement.width()));
    test::finishTask(persistence->setWindowHeight(placement.height()));
  }

  plugins::LinuxScreenInfo screens;
};

TEST_F(WindowOnScreensTest, AStoredPlacementOpensOnItsScreenOnlyWhereTheTitleBarMeetsOne) {
  // This is the place for a window without a usable one: (1920 - 900) / 2 = 510 and (1080 - 600) /
  // 2 = 240, at 900 × 600.
  const QRect centred(QPoint((1920 - 900) / 2, (1080 - 600) / 2), QSize(900, 600));
  // The right screen starts at 1920 + 80 = 2000. A window from 1950 to 2550 has its title bar
  // partly there and keeps its place, while one at a height of 800 lies below that screen's 720
  // rows and is centred. A size of 300 × 200 grows to 400 × 500 at the same corner.
  const struct {
    const char* what;
    QRect stored;
    QRect expected;
    const char* screen;
  } cases[] = {
      {"on the screen left of the primary", QRect(-1000, 100, 800, 600),
       QRect(-1000, 100, 800, 600), "2-left"},
      {"on the screen right of the gap", QRect(2100, 50, 700, 550), QRect(2100, 50, 700, 550),
       "3-right"},
      {"across the gap, its title bar on the right screen", QRect(1950, 40, 600, 500),
       QRect(1950, 40, 600, 500), "3-right"},
      {"below the short right screen", QRect(2100, 800, 700, 550), centred, "1-primary"},
      {"where a removed fourth screen was", QRect(4000, 100, 800, 600), centred, "1-primary"},
      {"smaller than the minimum", QRect(100, 100, 300, 200), QRect(100, 100, 400, 500),
       "1-primary"},
  };
  for (const auto& c : cases) {
    store(c.stored);
    QMainWindow window;
    place(window);
    EXPECT_EQ(QRect(window.pos(), window.size()), c.expected) << c.what;
    EXPECT_EQ(window.screen()->name(), QString::fromLatin1(c.screen)) << c.what;
  }
}

TEST_F(WindowOnScreensTest, StoringAndRestoringOnEveryScreenDoesNotCreep) {
  const QRect placements[] = {QRect(-1200, 30, 700, 560), QRect(300, 200, 800, 600),
                              QRect(2050, 10, 640, 520)};
  for (const QRect& placement : placements) {
    store(placement);
    // The second round opens from what the first one stored. If storing and restoring differed by
    // even a frame's width, the window would have moved by then and the comparison would stop the
    // test.
    for (int round = 0; round < 2; ++round) {
      QMainWindow window;
      place(window);
      ASSERT_EQ(QRect(window.pos(), window.size()), placement) << round;
      auto persistence = open();
      WindowDimensionsController controller(*persistence, &screens);
      // pos() counts the window frame and size() does not. The same pair is compared above, so
      // what is stored is what was checked.
      test::finishTask(controller.storeDimensions(window.pos(), window.size()));
    }
  }
}

TEST_F(WindowOnScreensTest, WithoutAStoredPlacementTheWindowIsCentredOnThePrimaryScreen) {
  QMainWindow window;
  place(window);
  EXPECT_EQ(window.size(), QSize(900, 600));
  // The whole frame is centred in the area that the screen leaves free, so the frame is compared
  // and not the inner size.
  EXPECT_EQ(window.frameGeometry().center(),
            QGuiApplication::primaryScreen()->availableGeometry().center());
  EXPECT_EQ(window.screen(), QGuiApplication::primaryScreen());
}

}  // namespace
}  // namespace bryndle
