#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "common/util/logger.h"
#include "config/foundation/navigator.h"
#include "config/screen_dependencies.h"
#include "pages/pickers.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/network/nearby_devices_service.h"
#include "support/screen_fixture.h"
#include "widget/scan_button.h"

namespace bryndle {
namespace {

QStringList gPickerLines;
void capturePickerLine(const QString& text) { gPickerLines << text; }

bool pickerLogged(const char* part) {
  for (const QString& line : gPickerLines) {
    if (line.contains(QLatin1String(part))) return true;
  }
  return false;
}

// The pickers over the fake file dialogs, on the root's home page.
class PickerOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gPickerLines.clear();
    setLogSink(&capturePickerLine);
    fixture.showRoot();
    origin = fixture.navigator().top()->widget();
  }
  void TearDown() override { setLogSink(nullptr); }

  void pick(FilePickerOption option) {
    done = false;
    running = [](PickerDependencies pickers, PickFileAction action,
                 bool* finished) -> QCoro::Task<> {
      co_await pickFile(std::move(pickers), std::move(action));
      *finished = true;
    }(pickerDependencies(*fixture.context), PickFileAction{option, origin}, &done);
  }

  test::ScreenFixture fixture;
  QPointer<QWidget> origin;
  QCoro::Task<> running;
  bool done = false;
  QTemporaryDir dir;
};

// A file that cannot be read: the notice comes first, and the warning is logged only once
// the user closed it.
TEST_F(PickerOrderTest, AFailedFilePickShowsTheNoticeAndThenLogs) {
  pick(FilePickerOption::file);
  ASSERT_EQ(fixture.plugins.fileDialogs.opened.size(), 1u);
  fixture.plugins.fileDialogs.answer(QStringList{dir.filePath(QStringLiteral("missing.bin"))});
  ASSERT_TRUE(test::processEventsUntil(
      [&] { return fixture.navigator().top()->name() == QStringLiteral("noPermissionDialog"); }));
  test::drainEvents();
  EXPECT_FALSE(pickerLogged("Failed to pick files"));
  EXPECT_FALSE(done) << "the pick waits for the notice";
  fixture.navigator().maybePop();
  ASSERT_TRUE(test::processEventsUntil([&] { return done; }));
  EXPECT_TRUE(pickerLogged("[WARNING] [FilePickerHelper] Failed to pick files"));
  EXPECT_EQ(fixture.routeNames(), QStringList{QStringLiteral("home")});
}

// The folder picker shows its loading ring for 200 ms before the system's dialog opens; a
// folder it cannot read is logged first, then told, and the ring goes once the notice closed.
TEST_F(PickerOrderTest, TheFolderPickerWaitsItsDelayAndLogsBeforeTheNotice) {
  pick(FilePickerOption::folder);
  EXPECT_EQ(fixture.routeNames(), (QStringList{"home", "loadingDialog"}));
  // Half the delay on, the system's dialog is not open yet.
  QTest::qWait(kFolderPickerDelayMs / 2);
  EXPECT_TRUE(fixture.plugins.fileDialogs.opened.empty());
  ASSERT_TRUE(
      test::processEventsUntil([&] { return !fixture.plugins.fileDialogs.opened.empty(); }));
  fixture.plugins.fileDialogs.answer(QStringList{dir.filePath(QStringLiteral("no such folder"))});
  ASSERT_TRUE(test::processEventsUntil(
      [&] { return fixture.navigator().top()->name() == QStringLiteral("noPermissionDialog"); }));
  EXPECT_TRUE(pickerLogged("[WARNING] [FilePickerHelper] Failed to pick directory"));
  EXPECT_EQ(fixture.routeNames(), (QStringList{"home", "loadingDialog", "noPermissionDialog"}));
  fixture.navigator().maybePop();
  ASSERT_TRUE(test::processEventsUntil([&] { return done; }));
  EXPECT_EQ(fixture.routeNames(), QStringList{QStringLiteral("home")});
}

// A page that went while the folder picker waited opens no dialog and leaves no ring.
TEST_F(PickerOrderTest, AFolderPickFromAPageThatIsGoneDoesNothing) {
  origin = nullptr;
  pick(FilePickerOption::folder);
  ASSERT_TRUE(test::processEventsUntil([&] { return done; }));
  EXPECT_TRUE(fixture.plugins.fileDialogs.opened.empty());
  EXPECT_EQ(fixture.routeNames(), QStringList{QStringLiteral("home")});
}

// When a scan ends the icon stays where it had turned to, and the next scan turns on from
// there.
TEST(ScanButtonAngleTest, TheIconKeepsItsLastAngleWhenTheScanEnds) {
  test::ScreenFixture fixture;
  IsolateController controller{SyncState{}};
  DiscoveryLogger log;
  fixture.context->nearbyDevices =
      std::make_unique<NearbyDevicesService>(controller, log, NearbyFavorites{});
  NearbyDevicesService& nearby = *fixture.context->nearbyDevices;
  {
    // The button follows the scans of the nearby devices; no addresses, no animation switch.
    ScanButton button(ScanButton::Dependencies{*fixture.context->locale, &nearby, nullptr, nullptr,
                                               ScanSettings{}});
    auto scanning = [&](bool on) {
      nearby.setState(nearby.state().copyWith({.runningFavoriteScan = on}));
      test::drainEvents();
    };
    scanning(true);
    ASSERT_TRUE(button.spinning());
    for (int i = 0; i < 5; ++i) button.advance();
    const double turned = button.angle();
    EXPECT_GT(turned, 0.0);
    scanning(false);
    EXPECT_FALSE(button.spinning());
    EXPECT_EQ(button.angle(), turned);
    button.advance();
    EXPECT_EQ(button.angle(), turned) << "no turn while it stands";
    scanning(true);
    button.advance();
    EXPECT_GT(button.angle(), turned);
  }
  fixture.context->nearbyDevices.reset();
}

}  // namespace
}  // namespace bryndle
