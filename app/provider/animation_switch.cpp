/*
 * Keeps one flag, whether animations run, in step with two watched services; the speed factor and
 * the page transition follow from it.
 */
#include "provider/animation_switch.h"

#include <cmath>

namespace bryndle {

RouteTransition setDefaultRouteTransition(const PlatformEnvironment& environment) {
  return checkPlatformIsDesktop(environment) ? RouteTransition::slideFromRight
                                             : RouteTransition::material;
}

AnimationSwitch::AnimationSwitch(Service<SettingsState>& settings, Service<bool>& sleep,
                                 QObject* parent)
    : QObject(parent), settings_(settings), sleep_(sleep) {
  evaluate();
  settings_.watch(this, [this](const SettingsState&) { evaluate(); });
  sleep_.watch(this, [this](bool) { evaluate(); });
}

int AnimationSwitch::scaledDuration(int milliseconds) const {
  // While off, 300 ms becomes 0.003 and floors to 0.
  return static_cast<int>(std::floor(milliseconds * speedFactor()));
}

void AnimationSwitch::evaluate() {
  const bool next = settings_.state().enableAnimations && !sleep_.state();
  // The first call passes even when the result equals the initial false; later calls go on only
  // when the flag flips.
  if (evaluated_ && next == enabled_) return;
  evaluated_ = true;
  enabled_ = next;
  transition_ = enabled_ ? setDefaultRouteTransition() : RouteTransition::none;
  Q_EMIT changed(enabled_);
}

}  // namespace bryndle
