#pragma once

#include <memory>
#include <set>

namespace bryndle {

// Keeps the display on while files move. Every holder (a progress page) asks and lets go on
// its own; the platform is asked once the first holder wants the screen awake and let go once
// the last one no longer does. Errors of the platform are ignored: a screen that goes dark
// loses nothing.
class ScreenWakeLock {
 public:
  virtual ~ScreenWakeLock() = default;

  void keepAwake(const void* holder);
  void letSleep(const void* holder);
  bool held() const { return !holders_.empty(); }

 protected:
  // The platform's part, called only on the transitions.
  virtual void enable() = 0;
  virtual void disable() = 0;

 private:
  std::set<const void*> holders_;
};

// The implementation of this platform.
std::shared_ptr<ScreenWakeLock> createScreenWakeLock();

}  // namespace bryndle
