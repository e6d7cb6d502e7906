#pragma once

#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

namespace bryndle {

// Starts `timer` so that it calls `onExpired` once, when `deadline` has passed. A timer's
// interval is a 32-bit count of milliseconds, so a longer deadline (the long client's 30
// days) is waited for in steps of a day.
void armRequestDeadline(QTimer& timer, QDeadlineTimer deadline, std::function<void()> onExpired);

}  // namespace bryndle
