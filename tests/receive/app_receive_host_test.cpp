#include <gtest/gtest.h>

#include "provider/in_app_review_service.h"
#include "provider/network/app_receive_host.h"
#include "provider/persistence_test_support.h"
#include "provider/settings_service.h"

namespace bryndle {
namespace {

class ReviewAfterReceivingTest : public test::SettingsFolderFixture {};

// A finished reception lets the review prompt decide; on a desktop it has no review to
// offer, says so and stores nothing.
TEST_F(ReviewAfterReceivingTest, TheHostAsksTheReviewPrompt) {
  const auto persistence = open();
  SettingsService settings(*persistence);
  InAppReviewService review(*persistence, nullptr);
  int asked = 0;
  AppReceiveHost host(settings, nullptr, nullptr, {}, {}, [&] {
    ++asked;
    static_cast<void>(review.requestReviewIfNeeded());
  });
  test::LogCapture log;
  host.maybeAskForReview();
  test::drainEvents();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(log.contains(
      QStringLiteral("[INFO] [InAppReviewService] Review request skipped: in-app review not "
                     "available")));
  EXPECT_FALSE(persistence->getLastReviewRequestTimestamp().has_value());
}

}  // namespace
}  // namespace bryndle
