/*
 * Translates transfer statuses and byte counts into calls on the taskbar plugin. A status becomes
 * a numeric mode and the mode becomes a plugin state, while progress is sent separately as a
 * percentage. The functions keep no state, and each path to the plugin first passes the check for
 * a non-null taskbar and Windows.
 */
#include "util/taskbar_helper.h"

#include "plugins/taskbar_plugin.h"

namespace bryndle {
namespace {

bool onWindows(plugins::TaskbarPlugin* taskbar, const PlatformEnvironment& environment) {
  return taskbar && checkPlatform({TargetPlatform::Windows}, environment);
}

// Only the exact values listed count: they are not combined as flags, so 3 gives none, just as 0
// does.
plugins::TaskbarState stateOfMode(int mode) {
  switch (mode) {
    case 1:
      return plugins::TaskbarState::indeterminate;
    case 2:
      return plugins::TaskbarState::normal;
    case 4:
      return plugins::TaskbarState::error;
    case 8:
      return plugins::TaskbarState::paused;
    default:
      return plugins::TaskbarState::none;
  }
}

}  // namespace

// Never yields 8; the paused state is reached only by passing that mode to setProgressBarMode
// directly.
int TaskbarHelper::modeOf(SessionStatus status) {
  switch (status) {
    case SessionStatus::waiting:
      return 1;
    case SessionStatus::sending:
    case SessionStatus::finished:
    case SessionStatus::tooManyAttempts:
      return 2;
    case SessionStatus::declined:
    case SessionStatus::recipientBusy:
    case SessionStatus::finishedWithErrors:
    case SessionStatus::canceledBySender:
    case SessionStatus::canceledByReceiver:
      return 4;
  }
  return 0;
}

void TaskbarHelper::visualizeStatus(plugins::TaskbarPlugin* taskbar, SessionStatus status,
                                    const PlatformEnvironment& environment) {
  setProgressBarMode(taskbar, modeOf(status), environment);
}

void TaskbarHelper::setProgressBar(plugins::TaskbarPlugin* taskbar, qint64 progress, qint64 total,
                                   const PlatformEnvironment& environment) {
  // Handled before the division below, which a zero total would break. The mode call makes its own
  // platform check.
  if (total == 0 || total == kUnknownTotal) {
    setProgressBarMode(taskbar, 1, environment);
    return;
  }
  if (!onWindows(taskbar, environment)) return;
  // Whole parts first: progress × 100 would overflow for totals past 92 petabytes.
  const qint64 percent = progress / total * 100 + progress % total * 100 / total;
  // The state is left as it was; only the value changes. For example, 250 of 1000 gives 0 + 25000
  // / 1000 = 25, and 1 of 3 is cut down to 33.
  taskbar->setProgress(percent, 100);
}

void TaskbarHelper::setProgressBarMode(plugins::TaskbarPlugin* taskbar, int mode,
                                       const PlatformEnvironment& environment) {
  if (!onWindows(taskbar, environment)) return;
  taskbar->setState(stateOfMode(mode));
}

void TaskbarHelper::clearProgressBar(plugins::TaskbarPlugin* taskbar,
                                     const PlatformEnvironment& environment) {
  setProgressBarMode(taskbar, 0, environment);
}

}  // namespace bryndle
