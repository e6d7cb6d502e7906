#pragma once

#include <QObject>

#include "core/service.h"
#include "model/settings_state.h"
#include "util/platform.h"

namespace bryndle {

// How pages come in.
enum class RouteTransition {
  none,            // animations are off: pages change at once
  slideFromRight,  // desktops
  material,        // everywhere else
};

// The default page transition of a platform while animations are on.
RouteTransition setDefaultRouteTransition(
    const PlatformEnvironment& environment = PlatformEnvironment::current());

// Whether animations run: exactly while the animation setting is on and the window is not
// asleep (hidden in the tray or minimised). Animated controls and the navigator read it and
// watch changed(). The speed factor stretches animation durations only: timers (countdowns,
// the slideshow's switch period, polling) keep their own times.
class AnimationSwitch : public QObject {
  Q_OBJECT
 public:
  static constexpr double kOffSpeedFactor = 0.00001;

  AnimationSwitch(Service<SettingsState>& settings, Service<bool>& sleep,
                  QObject* parent = nullptr);

  bool enabled() const { return enabled_; }
  // 1.0 while on; so small while off that every animation ends at once.
  double speedFactor() const { return enabled_ ? 1.0 : kOffSpeedFactor; }
  // An animation's duration in milliseconds under the speed factor (0 while off).
  int scaledDuration(int milliseconds) const;
  RouteTransition routeTransition() const { return transition_; }

 Q_SIGNALS:
  void changed(bool enabled);

 private:
  void evaluate();

  Service<SettingsState>& settings_;
  Service<bool>& sleep_;
  bool enabled_ = false;
  RouteTransition transition_ = RouteTransition::none;
  bool evaluated_ = false;
};

}  // namespace bryndle
