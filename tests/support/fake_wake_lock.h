#pragma once

#include <QStringList>

#include "util/native/screen_wake_lock.h"

namespace bryndle::test {

// Records what the platform would have been asked: "enable" and "disable", in order.
class RecordingWakeLock final : public ScreenWakeLock {
 public:
  QStringList calls;

 protected:
  void enable() override { calls << QStringLiteral("enable"); }
  void disable() override { calls << QStringLiteral("disable"); }
};

}  // namespace bryndle::test
