/*
 * Drives the close, minimise, move and tray paths of the two watchers through fake plug-ins, then
 * reads the outcome from the fakes, the sleep flag, the exit counter and the stored placement.
 * Each fixture test calls start() first, since that builds the store, the settings and both
 * watchers and waits until closes are intercepted. Closing and storing a placement finish in the
 * event loop, so the tests pump events before they look at results. The last test needs no watcher
 * and calls initTray directly.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "config/tray_helper.h"
#include "config/window_watcher.h"
#include "gen/locale_settings.h"
#include "provider/app_context.h"
#include "provider/persistence_test_support.h"
#include "provider/settings_service.h"
#include "support/event_loop.h"
#include "support/fake_plugins.h"

namespace bryndle {
namespace {

const PlatformEnvironment kLinux{TargetPlatform::Linux, QStringLiteral("x11")};
const PlatformEnvironment kWindows{TargetPlatform::Windows, {}};

// The window and tray watchers over a real settings store, with fake plug-ins.
class WindowWatcherTest : public test::SettingsFolderFixture {
 protected:
  // The settings file is written before the store is opened, and the watchers are built last, from
  // a context that already holds store, settings and plug-ins. A failed ASSERT in here leaves only
  // this helper; the calling test goes on.
  void start(bool minimizeToTray, PlatformEnvironment environment = kLinux) {
    writeFile(locations.normalFile(), settings({{"sk_minimize_to_tray", minimizeToTray}}));
    context.persistence = open();
    context.settings = std::make_unique<SettingsService>(*context.persistence);
    context.plugins = fakes.table();
    fakes.windowManager.show();
    window = std::make_unique<WindowWatcher>(
        context,
        WindowWatcher::Options{.exitApp = [this] { ++exits; }, .environment = environment});
    tray = std::make_unique<TrayWatcher>(context, [this] { ++exits; });
    // Interception is not assumed to be on when the constructor returns; a close requested before
    // it is might bypass the watcher.
    ASSERT_TRUE(test::processEventsUntil([&] { return window->interceptsClose(); }, 5000));
  }
  // Closes through the window's close button and waits for the handling to end.
  void pressClose() {
    // The spy has to exist before the request, as it counts only signals emitted after its
    // construction.
    QSignalSpy handled(window.get(), &WindowWatcher::closeHandled);
    fakes.windowManager.requestClose();
    ASSERT_TRUE(test::processEventsUntil([&] { return handled.count() == 1; }, 5000));
  }

  // Members are destroyed in reverse order, so the watchers go before the context and the fakes
  // they work with.
  test::FakePlugins fakes;
  AppContext context;
  std::unique_ptr<WindowWatcher> window;
  std::unique_ptr<TrayWatcher> tray;
  int exits = 0;
};

TEST_F(WindowWatcherTest, CloseWithTheTraySettingHidesAndTheTrayBringsTheWindowBack) {
  start(true);
  EXPECT_TRUE(fakes.windowManager.preventClose);
  fakes.windowManager.rect = QRect(120, 80, 640, 560);
  pressClose();
  EXPECT_FALSE(fakes.windowManager.visible);
  EXPECT_TRUE(context.sleep.state());
  EXPECT_EQ(exits, 0);
  // Hiding to the tray stores the placement too, not just a real exit.
  EXPECT_EQ(context.persistence->getWindowLastDimensions(), (WindowDimensions{120, 80, 640, 560}));

  // Both ways back, the icon click and the menu entry, must give the same result. Each round ends
  // by hiding again, so the second starts from a hidden window as well.
  for (int how = 0; how < 2; ++how) {
    if (how == 0) {
      fakes.tray.click();
    } else {
      fakes.tray.choose(QStringLiteral("open"));
    }
    EXPECT_TRUE(fakes.windowManager.visible);
    EXPECT_TRUE(fakes.windowManager.calls.endsWith(QStringLiteral("focus")));
    EXPECT_FALSE(context.sleep.state());
    hideToTray(context.plugins.windowManager, context.plugins.tray, context.sleep);
    EXPECT_TRUE(context.sleep.state());
  }
  // An unknown menu id must not be taken for the exit entry.
  fakes.tray.choose(QStringLiteral("no such entry"));
  EXPECT_EQ(exits, 0);
}

TEST_F(WindowWatcherTest, CloseWithoutTheTraySettingStoresThePlacementAndEnds) {
  for (const PlatformEnvironment& environment : {kLinux, kWindows}) {
    // Both platforms share one fixture, so what the previous round left in the fake tray and the
    // counter is reset by hand.
    fakes.tray.visible = true;
    exits = 0;
    start(false, environment);
    fakes.windowManager.rect = QRect(30, 40, 700, 650);
    pressClose();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(context.persistence->getWindowLastDimensions(), (WindowDimensions{30, 40, 700, 650}));
    // Linux leaves the icon to the end of the process; elsewhere it is removed first.
    EXPECT_EQ(fakes.tray.visible, environment.platform == TargetPlatform::Linux);
    // The watchers go first, then the settings service, then the store it was built on. Without
    // this, start() would replace the store while the old service and watchers still exist.
    window.reset();
    tray.reset();
    context.settings.reset();
    context.persistence.reset();
  }
}

TEST_F(WindowWatcherTest, TrayExitEndsWithoutStoringThePlacement) {
  start(true);
  fakes.windowManager.rect = QRect(30, 40, 700, 650);
  // Unlike the close button, the tray's exit entry skips storing, so the rectangle set above must
  // not turn up in the store.
  fakes.tray.choose(QStringLiteral("close"));
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(context.persistence->getWindowLastDimensions().has_value());
}

TEST_F(WindowWatcherTest, WithoutATrayHidingMinimisesSoTheWindowStaysReachable) {
  start(true);
  // Availability is withdrawn after start-up, so the choice between hiding and minimising has to
  // be made at the time of the close.
  fakes.tray.available = false;
  pressClose();
  EXPECT_TRUE(fakes.windowManager.calls.contains(QStringLiteral("minimize")));
  EXPECT_FALSE(fakes.windowManager.calls.endsWith(QStringLiteral("hide")));
  EXPECT_TRUE(context.sleep.state());
}

TEST_F(WindowWatcherTest, MinimiseAndRestoreSetTheAsleepFlag) {
  start(true);
  // The signals come straight from the fake, so the flag has to follow the window's own events and
  // not just closes handled by the watcher.
  Q_EMIT fakes.windowManager.minimized();
  EXPECT_TRUE(context.sleep.state());
  Q_EMIT fakes.windowManager.restored();
  EXPECT_FALSE(context.sleep.state());
}

TEST_F(WindowWatcherTest, ADragIsStoredCoalescedWithItsFinalPosition) {
  start(true);
  // The last step is 49, so the drag ends at x = 10 + 49 = 59 and y = 20 + 49 = 69, the position
  // expected below.
  for (int step = 0; step < 50; ++step)
    fakes.windowManager.moveTo(QRect(10 + step, 20 + step, 640, 560));
  Q_EMIT fakes.windowManager.resized();
  // Nothing written while the drag goes on; then one write with where the window ended.
  EXPECT_TRUE(window->hasPendingPlacement());
  EXPECT_FALSE(context.persistence->getWindowLastDimensions().has_value());
  ASSERT_TRUE(test::processEventsUntil([&] { return !window->hasPendingPlacement(); }, 10000));
  EXPECT_EQ(context.persistence->getWindowLastDimensions(), (WindowDimensions{59, 69, 640, 560}));
  // A move that ends off every screen keeps the position it had, and takes the new size.
  fakes.windowManager.moveTo(QRect(9000, 20, 700, 600));
  // Flushing stores the pending placement at once, without waiting for the delay. The x of 9000 is
  // dropped in favour of the stored 59, 69, while 700 by 600 is taken over.
  window->flushPlacement();
  EXPECT_EQ(context.persistence->getWindowLastDimensions(), (WindowDimensions{59, 69, 700, 600}));
}

TEST(TrayHelperTest, TheMenuHasOpenThenExitAndTheTooltipOnlyOffLinux) {
  LocaleSettings locale;
  for (const PlatformEnvironment& environment : {kLinux, kWindows}) {
    // A fresh tray for each platform keeps the icon count and the tooltip of one round out of the
    // next.
    test::FakeTray tray;
    initTray(&tray, locale.translations(), environment);
    ASSERT_EQ(tray.menu.size(), 2u);
    EXPECT_EQ(tray.menu[0].id, QStringLiteral("open"));
    EXPECT_EQ(tray.menu[0].label, QStringLiteral("Open"));
    EXPECT_EQ(tray.menu[1].id, QStringLiteral("close"));
    EXPECT_EQ(tray.menu[1].label, QStringLiteral("Exit"));
    EXPECT_EQ(tray.iconsSet, 1);
    EXPECT_TRUE(tray.visible);
    EXPECT_EQ(tray.toolTip, environment.platform == TargetPlatform::Linux
                                ? QString()
                                : QStringLiteral("Skiffra"));
  }
  // Without a tray plug-in start-up goes on: nothing throws.
  initTray(nullptr, locale.translations(), kLinux);
}

}  // namespace
}  // namespace bryndle
