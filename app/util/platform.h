#pragma once

#include <QString>

#include <initializer_list>
#include <optional>

namespace bryndle {

enum class TargetPlatform { Android, IOS, Linux, MacOS, Windows, Fuchsia };

// What the platform checks look at: the platform this build runs on and the desktop
// session type (only Linux distinguishes Wayland from X11).
struct PlatformEnvironment {
  TargetPlatform platform = TargetPlatform::Linux;
  QString sessionType;

  // The build's platform and the environment's XDG_SESSION_TYPE, unless a test replaced it.
  static PlatformEnvironment current();
  // The build's platform, ignoring any test override.
  static TargetPlatform buildPlatform();
};

// Replaces PlatformEnvironment::current() while it lives, so that tests cover the branches of
// every platform on one machine. Overrides nest; the innermost wins.
class ScopedPlatformOverride {
 public:
  explicit ScopedPlatformOverride(PlatformEnvironment environment);
  ~ScopedPlatformOverride();
  ScopedPlatformOverride(const ScopedPlatformOverride&) = delete;
  ScopedPlatformOverride& operator=(const ScopedPlatformOverride&) = delete;

 private:
  std::optional<PlatformEnvironment> previous_;
};

bool checkPlatform(std::initializer_list<TargetPlatform> platforms,
                   const PlatformEnvironment& environment = PlatformEnvironment::current());
bool checkPlatformIsDesktop(
    const PlatformEnvironment& environment = PlatformEnvironment::current());
bool checkPlatformHasTray(const PlatformEnvironment& environment = PlatformEnvironment::current());
bool checkPlatformCanReceiveShareIntent(
    const PlatformEnvironment& environment = PlatformEnvironment::current());
bool checkPlatformWithFileSystem(
    const PlatformEnvironment& environment = PlatformEnvironment::current());
bool checkPlatformIsNotWaylandDesktop(
    const PlatformEnvironment& environment = PlatformEnvironment::current());

}  // namespace bryndle
