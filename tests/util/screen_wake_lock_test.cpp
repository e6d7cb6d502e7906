#include <gtest/gtest.h>

#include "support/fake_wake_lock.h"

namespace bryndle::test {
namespace {

// Two progress pages at once (a send of mode "multiple" and a receive): the screen may sleep
// only when neither holds it any more, and every holder may ask or let go as often as it ticks.
TEST(ScreenWakeLockTest, ThePlatformIsAskedOnlyWhenTheFirstHolderComesAndTheLastGoes) {
  RecordingWakeLock lock;
  int sending = 0;
  int receiving = 0;
  struct Step {
    const void* holder;
    bool awake;
    QStringList calls;  // after the step
  };
  const Step steps[] = {
      {&sending, true, {"enable"}},
      {&sending, true, {"enable"}},  // the wake timer asks again
      {&receiving, true, {"enable"}},
      {&sending, false, {"enable"}},
      {&sending, false, {"enable"}},  // letting go twice changes nothing
      {&receiving, false, {"enable", "disable"}},
      {&receiving, false, {"enable", "disable"}},
      {&receiving, true, {"enable", "disable", "enable"}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    if (step.awake) {
      lock.keepAwake(step.holder);
    } else {
      lock.letSleep(step.holder);
    }
    EXPECT_EQ(lock.calls, step.calls) << "step " << i;
  }
  EXPECT_TRUE(lock.held());
}

}  // namespace
}  // namespace bryndle::test
