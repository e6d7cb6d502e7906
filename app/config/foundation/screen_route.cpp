#include "config/foundation/screen_route.h"

namespace bryndle {

ScreenRoute::ScreenRoute(QString name, RouteKind kind, QWidget* widget)
    : name_(std::move(name)), kind_(kind), widget_(widget) {}

ScreenRoute::~ScreenRoute() {
  if (widget_) widget_->deleteLater();
  if (frame_) frame_->deleteLater();
}

}  // namespace bryndle
