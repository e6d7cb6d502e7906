#pragma once

#include <QtGlobal>

#include <limits>

#include "common/model/session_status.h"
#include "util/platform.h"

namespace bryndle {

namespace plugins {
class TaskbarPlugin;
}

// The progress and state on the window's taskbar button while a transfer runs. Only Windows
// has one; elsewhere every call does nothing. A null taskbar does nothing either.
//
// Modes are the taskbar's own values: 0 cleared, 1 waiting or total unknown, 2 running or
// finished, 4 failed, declined or cancelled.
class TaskbarHelper {
 public:
  // The total the progress page starts with while it does not know the real one.
  static constexpr qint64 kUnknownTotal = std::numeric_limits<qint64>::max();

  static void visualizeStatus(
      plugins::TaskbarPlugin* taskbar, SessionStatus status,
      const PlatformEnvironment& environment = PlatformEnvironment::current());
  static void setProgressBar(
      plugins::TaskbarPlugin* taskbar, qint64 progress, qint64 total,
      const PlatformEnvironment& environment = PlatformEnvironment::current());
  static void setProgressBarMode(
      plugins::TaskbarPlugin* taskbar, int mode,
      const PlatformEnvironment& environment = PlatformEnvironment::current());
  static void clearProgressBar(
      plugins::TaskbarPlugin* taskbar,
      const PlatformEnvironment& environment = PlatformEnvironment::current());

  // The mode a session status shows.
  static int modeOf(SessionStatus status);
};

}  // namespace bryndle
