/*
 * Holders form a set: one that asks twice lets go once, and an unknown one changes nothing.
 */
#include "util/native/screen_wake_lock.h"

namespace bryndle {

void ScreenWakeLock::keepAwake(const void* holder) {
  const bool first = holders_.empty();
  holders_.insert(holder);
  if (first) enable();
}

void ScreenWakeLock::letSleep(const void* holder) {
  if (holders_.erase(holder) != 0 && holders_.empty()) disable();
}

}  // namespace bryndle
