/*
 * Runs the static taskbar helper against a fake taskbar that records what it is told, then
 * compares the recorded states and progress pairs with the expected lists. Each table row gets a
 * fresh fake, so its lists hold only what one call produced. The platform is an argument of the
 * calls, so the Windows and Linux behaviour can both be tested on whatever machine runs this.
 */
#include <gtest/gtest.h>

#include "support/fake_plugins.h"
#include "util/taskbar_helper.h"

namespace bryndle {
namespace {

using plugins::TaskbarState;

const PlatformEnvironment kWindows{TargetPlatform::Windows, {}};
const PlatformEnvironment kLinux{TargetPlatform::Linux, QStringLiteral("x11")};

TEST(TaskbarHelperTest, EachSessionStatusShowsItsMode) {
  const std::pair<SessionStatus, TaskbarState> cases[] = {
      {SessionStatus::waiting, TaskbarState::indeterminate},
      {SessionStatus::sending, TaskbarState::normal},
      {SessionStatus::finished, TaskbarState::normal},
      {SessionStatus::tooManyAttempts, TaskbarState::normal},
      {SessionStatus::declined, TaskbarState::error},
      {SessionStatus::recipientBusy, TaskbarState::error},
      {SessionStatus::finishedWithErrors, TaskbarState::error},
      {SessionStatus::canceledBySender, TaskbarState::error},
      {SessionStatus::canceledByReceiver, TaskbarState::error},
  };
  for (const auto& [status, state] : cases) {
    test::FakeTaskbar taskbar;
    TaskbarHelper::visualizeStatus(&taskbar, status, kWindows);
    // Comparing the whole list also pins the number of calls: a helper that reset the state before
    // setting the new one would fail here.
    EXPECT_EQ(taskbar.states, std::vector<TaskbarState>{state}) << static_cast<int>(status);
  }
}

struct ProgressCase {
  qint64 progress;
  qint64 total;
  // Value and maximum as the taskbar gets them, so 1 of 3 bytes is {33, 100}. Empty when the total
  // is unknown and only a state is set.
  std::vector<std::pair<qint64, qint64>> shown;
  std::vector<TaskbarState> states;
};

TEST(TaskbarHelperTest, ProgressIsAWholePercentOrWaitingWhileTheTotalIsUnknown) {
  const ProgressCase cases[] = {
      {5, 0, {}, {TaskbarState::indeterminate}},
      {5, TaskbarHelper::kUnknownTotal, {}, {TaskbarState::indeterminate}},
      {0, 200, {{0, 100}}, {}},
      {1, 3, {{33, 100}}, {}},
      {2, 3, {{66, 100}}, {}},  // truncated, not rounded
      {200, 200, {{100, 100}}, {}},
      // Past 92 petabytes progress × 100 would not fit in 64 bits.
      {TaskbarHelper::kUnknownTotal - 1, TaskbarHelper::kUnknownTotal - 2, {{100, 100}}, {}},
  };
  for (const ProgressCase& c : cases) {
    test::FakeTaskbar taskbar;
    TaskbarHelper::setProgressBar(&taskbar, c.progress, c.total, kWindows);
    EXPECT_EQ(taskbar.progress, c.shown) << c.progress << "/" << c.total;
    EXPECT_EQ(taskbar.states, c.states) << c.progress << "/" << c.total;
  }
}

TEST(TaskbarHelperTest, OnLinuxNothingReachesTheTaskbar) {
  test::FakeTaskbar taskbar;
  TaskbarHelper::setProgressBar(&taskbar, 1, 2, kLinux);
  TaskbarHelper::setProgressBar(&taskbar, 1, 0, kLinux);
  TaskbarHelper::visualizeStatus(&taskbar, SessionStatus::declined, kLinux);
  TaskbarHelper::clearProgressBar(&taskbar, kLinux);
  EXPECT_TRUE(taskbar.progress.empty());
  EXPECT_TRUE(taskbar.states.empty());
  // And a missing plug-in is no failure anywhere.
  TaskbarHelper::setProgressBar(nullptr, 1, 2, kWindows);
  // The same fake stayed empty through the Linux calls, so the single state below comes from this
  // call and shows that the fake does record.
  TaskbarHelper::clearProgressBar(&taskbar, kWindows);
  EXPECT_EQ(taskbar.states, std::vector<TaskbarState>{TaskbarState::none});
}

}  // namespace
}  // namespace bryndle
