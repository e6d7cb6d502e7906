#pragma once

#include <optional>

#include "common/model/session_status.h"
#include "plugins/taskbar_plugin.h"

namespace bryndle {

// The taskbar state that shows a session's status: indeterminate while waiting, normal while
// sending or done, error for every way it failed; none without a session.
plugins::TaskbarState taskbarStateOf(std::optional<SessionStatus> status);
// Hand the status to the taskbar plug-in (none: nothing happens).
void visualizeStatus(plugins::TaskbarPlugin* taskbar, std::optional<SessionStatus> status);
void clearProgressBar(plugins::TaskbarPlugin* taskbar);

}  // namespace bryndle
