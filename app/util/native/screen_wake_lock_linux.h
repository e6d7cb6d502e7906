#pragma once

#include <QObject>

#include <optional>

#include "util/native/screen_wake_lock.h"

namespace bryndle {

// The desktop's screen saver, asked over the session bus (org.freedesktop.ScreenSaver, which
// the common desktops provide) not to blank the screen. Every call is asynchronous; without a
// session bus, or when the desktop refuses, the screen simply keeps its own rules.
class DbusScreenWakeLock final : public QObject, public ScreenWakeLock {
  Q_OBJECT
 public:
  explicit DbusScreenWakeLock(QObject* parent = nullptr);
  ~DbusScreenWakeLock() override;

 protected:
  void enable() override;
  void disable() override;

 private:
  void release(uint cookie);

  bool wanted_ = false;
  std::optional<uint> cookie_;  // the desktop's receipt for the running inhibition
};

}  // namespace bryndle
