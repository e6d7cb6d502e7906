/*
 * Maps a session's status to a taskbar state and passes it to the plug-in; without a plug-in,
 * nothing is set.
 */
#include "widget/taskbar_status.h"

namespace bryndle {

plugins::TaskbarState taskbarStateOf(std::optional<SessionStatus> status) {
  if (!status) return plugins::TaskbarState::none;
  switch (*status) {
    case SessionStatus::waiting:
      return plugins::TaskbarState::indeterminate;
    case SessionStatus::sending:
    case SessionStatus::finished:
    case SessionStatus::tooManyAttempts:
      return plugins::TaskbarState::normal;
    case SessionStatus::declined:
    case SessionStatus::recipientBusy:
    case SessionStatus::finishedWithErrors:
    case SessionStatus::canceledBySender:
    case SessionStatus::canceledByReceiver:
      return plugins::TaskbarState::error;
  }
  // The switch has no default, so a compiler can warn about a status left out; a value outside the
  // enum ends here.
  return plugins::TaskbarState::none;
}

void visualizeStatus(plugins::TaskbarPlugin* taskbar, std::optional<SessionStatus> status) {
  if (taskbar) taskbar->setState(taskbarStateOf(status));
}

void clearProgressBar(plugins::TaskbarPlugin* taskbar) {
  if (taskbar) taskbar->setState(plugins::TaskbarState::none);
}

}  // namespace bryndle
