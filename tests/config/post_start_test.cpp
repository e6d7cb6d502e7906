#include <gtest/gtest.h>

#include <QLabel>

#include <memory>

#include "config/desktop_start_up_steps.h"
#include "config/foundation/navigator.h"
#include "config/init.h"
#include "provider/isolate/isolate_actions.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/network/nearby_devices_service.h"
#include "support/await_task.h"
#include "support/screen_fixture.h"

namespace bryndle {
namespace {

// The root's home page and two that replace the stack later, as after a quick-saved
// reception or a text message: each runs the post-start steps of the real start-up.
class PostStartOnceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateHandlers handlers;
    // The worker hears one datagram each time it is asked to announce.
    handlers.multicastDiscovery = [](IsolateContainer&, MulticastDiscoveryMessage task,
                                     SendPort<MulticastDiscoveryResult> send) -> QCoro::Task<void> {
      if (std::holds_alternative<MulticastAnnouncementTask>(task)) {
        Device device;
        device.ip = QStringLiteral("10.0.9.7");
        device.alias = QStringLiteral("Peer");
        device.fingerprint = QStringLiteral("FP-PEER");
        device.discoveryMethods.insert(MulticastDiscovery{});
        send.send(device);
      }
      co_return;
    };
    handlers.httpUpload = [](IsolateContainer&, HttpUploadMessage,
                             SendPort<HttpUploadResult>) -> QCoro::Task<void> { co_return; };
    AppContext& context = *fixture.context;
    context.isolates = std::make_unique<IsolateController>(SyncState{});
    auto setup = test::awaitTask(context.isolates->setUpIsolates({}, handlers));
    ASSERT_TRUE(setup->done && !setup->error);
    context.nearbyDevices = std::make_unique<NearbyDevicesService>(
        *context.isolates, context.discoveryLogger,
        NearbyFavorites{{}, [this](Device) -> QCoro::Task<void> {
                          ++registrations;
                          co_return;
                        }});
    auto steps = std::make_shared<DesktopStartUpSteps>(nullptr, fixture.plugins.table());
    std::weak_ptr<AppContext> weak = fixture.context;
    context.pageRoutes->homeFirstFrame = [this, weak, steps](QPointer<QWidget> page,
                                                             bool appStart) {
      const auto context = weak.lock();
      if (!context) return;
      auto run = [](QPointer<QWidget> page, std::shared_ptr<AppContext> context, bool appStart,
                    std::shared_ptr<StartUpSteps> steps, int* ran) -> QCoro::Task<> {
        co_await postInit(page, context, appStart, steps);
        ++*ran;
      }(page, context, appStart, steps, &postStarts);
    };
  }
  void TearDown() override {
    fixture.window.reset();
    fixture.context->nearbyDevices.reset();
    fixture.context->isolates.reset();
  }

  test::ScreenFixture fixture;
  int postStarts = 0;
  int registrations = 0;
};

TEST_F(PostStartOnceTest, ThreeHomePagesOneDatagramOneRegistration) {
  fixture.showRoot();
  ASSERT_TRUE(test::processEventsUntil([&] { return postStarts == 1; }));
  for (int later = 2; later <= 3; ++later) {
    fixture.navigator().replaceAll(fixture.context->pageRoutes->home(HomeTab::receive));
    ASSERT_TRUE(test::processEventsUntil([&] { return postStarts == later; }));
  }
  ASSERT_EQ(fixture.routeNames(), QStringList{QStringLiteral("home")});

  fixture.context->isolates->dispatch(IsolateSendMulticastAnnouncementAction{});
  ASSERT_TRUE(test::processEventsUntil([&] { return registrations > 0; }));
  // Whatever further registrations would come arrive in the same turns; give them time.
  test::processEventsUntil([] { return false; }, 300);
  EXPECT_EQ(registrations, 1);
  EXPECT_EQ(fixture.context->discoveryLogger.state().size(), 1u);
  EXPECT_TRUE(fixture.context->nearbyDevices->state().devices.contains(QStringLiteral("10.0.9.7")));
}

// What the start arguments or a second start added shows at once on the desktop home: the
// "Send Files" page opens over it. Over another page the items wait in the selection.
TEST(ItemsToSendTest, OpenTheSendPageOverTheHomePageOnly) {
  test::ScreenFixture fixture;
  fixture.showRoot();
  fixture.context->pageRoutes->sendTab = [] { return new QLabel(QStringLiteral("send screen")); };
  auto steps = std::make_shared<DesktopStartUpSteps>(nullptr, fixture.plugins.table());
  steps->changeToSendTab(fixture.context);
  test::drainEvents();
  EXPECT_EQ(fixture.context->homePageController.state().currentTab, HomeTab::send);
  EXPECT_EQ(fixture.routeNames(), (QStringList{"home", "mobileSend"}));
  // Already in view: nothing more opens.
  showItemsToSend(*fixture.context);
  EXPECT_EQ(fixture.routeNames(), (QStringList{"home", "mobileSend"}));

  fixture.navigator().popUntil(fixture.navigator().first());
  test::drainEvents();
  fixture.navigator().push(
      std::make_unique<ScreenRoute>(QStringLiteral("settings"), RouteKind::page, new QLabel),
      PageTransition::none);
  showItemsToSend(*fixture.context);
  EXPECT_EQ(fixture.routeNames(), (QStringList{"home", "settings"}));
}

}  // namespace
}  // namespace bryndle
