/*
 * Ties a route's widget and frame to its own lifetime and lets a coroutine wait for its end.
 */
#include "config/foundation/screen_route.h"

#include "core/answer_channel.h"

namespace bryndle {

ScreenRoute::ScreenRoute(QString name, RouteKind kind, QWidget* widget)
    : name_(std::move(name)), kind_(kind), widget_(widget) {}

ScreenRoute::~ScreenRoute() {
  // Deferred, so that a handler of the widget still running can finish first.
  if (widget_) widget_->deleteLater();
  if (frame_) frame_->deleteLater();
}

QCoro::Task<> untilEnded(QPointer<ScreenRoute> route) {
  if (!route) co_return;
  AnswerChannel<bool> ended;
  QObject::connect(route, &ScreenRoute::ended, route, [ended]() mutable { ended.close(); });
  co_await ended.wait();
}

}  // namespace bryndle
