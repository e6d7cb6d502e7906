/*
 * Answers what the program may do on a platform by testing an environment value against fixed
 * platform lists. Callers that pass no environment get PlatformEnvironment::current(), which
 * returns the override if one is set and otherwise combines the compile-time platform with
 * XDG_SESSION_TYPE.
 */
#include "util/platform.h"

#include <algorithm>

namespace bryndle {

namespace {

// The one place the override is kept. It is created on first use and has no locking.
std::optional<PlatformEnvironment>& overrideSlot() {
  static std::optional<PlatformEnvironment> slot;
  return slot;
}

}  // namespace

TargetPlatform PlatformEnvironment::buildPlatform() {
#if defined(_WIN32)
  return TargetPlatform::Windows;
#elif defined(__APPLE__)
  return TargetPlatform::MacOS;
#else
  return TargetPlatform::Linux;
#endif
}

PlatformEnvironment PlatformEnvironment::current() {
  if (overrideSlot()) return *overrideSlot();
  return {buildPlatform(), qEnvironmentVariable("XDG_SESSION_TYPE")};
}

ScopedPlatformOverride::ScopedPlatformOverride(PlatformEnvironment environment)
    : previous_(overrideSlot()) {
  overrideSlot() = std::move(environment);
}

// Puts back what was there before, which may be an outer override or nothing. Nested overrides
// must therefore end in the reverse order of their creation.
ScopedPlatformOverride::~ScopedPlatformOverride() { overrideSlot() = previous_; }

bool checkPlatform(std::initializer_list<TargetPlatform> platforms,
                   const PlatformEnvironment& environment) {
  return std::find(platforms.begin(), platforms.end(), environment.platform) != platforms.end();
}

bool checkPlatformIsDesktop(const PlatformEnvironment& environment) {
  return checkPlatform({TargetPlatform::Linux, TargetPlatform::Windows, TargetPlatform::MacOS},
                       environment);
}

bool checkPlatformHasTray(const PlatformEnvironment& environment) {
  return checkPlatform({TargetPlatform::Windows, TargetPlatform::MacOS, TargetPlatform::Linux},
                       environment);
}

bool checkPlatformCanReceiveShareIntent(const PlatformEnvironment& environment) {
  return checkPlatform({TargetPlatform::Android, TargetPlatform::IOS}, environment);
}

bool checkPlatformWithFileSystem(const PlatformEnvironment& environment) {
  return checkPlatform({TargetPlatform::Linux, TargetPlatform::Windows, TargetPlatform::Android,
                        TargetPlatform::MacOS},
                       environment);
}

// Both conditions must hold to get false: Linux with "wayland" gives false, while Linux with "x11"
// or an unset session type, and Windows with whatever session type, give true.
bool checkPlatformIsNotWaylandDesktop(const PlatformEnvironment& environment) {
  return !(environment.platform == TargetPlatform::Linux &&
           environment.sessionType == QLatin1String("wayland"));
}

}  // namespace bryndle
