#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace bryndle {

// What a route is on the page stack.
enum class RouteKind {
  page,    // fills the stack's area
  dialog,  // a QDialog opened with open(), a card in the middle of the window over a dimmed page
  sheet,   // a panel along the bottom edge over a dimmed page, at most 550 pixels wide
};

// How a page comes in when it is pushed.
enum class PageTransition {
  none,
  slideFromRight,   // 300 ms, ease in and out
  fade,             // 300 ms
  platformDefault,  // the platform's own page transition (see AnimationSwitch::routeTransition)
};

// How a route left the stack.
enum class RouteEnd {
  // The user left it: Esc, a back button, a dialog closed by the user. Only then does a
  // page's own leave handling run.
  userLeft,
  // The application removed it: replaced the stack, closed everything above another route,
  // or popped this very route. A page that waits for the user's decision treats this as no
  // decision (an incoming request is declined, never left waiting).
  removed,
};

class Navigator;

// One page, dialog or bottom sheet on the navigator's stack. A route is its own identity:
// the navigator removes a route by pointer, never "whatever is on top". The route owns its
// widget and deletes it when it leaves the stack.
class ScreenRoute : public QObject {
  Q_OBJECT
 public:
  // `name` says what the route shows ("home", "settings", "send", ...) for tests and logs.
  ScreenRoute(QString name, RouteKind kind, QWidget* widget);
  ~ScreenRoute() override;

  const QString& name() const { return name_; }
  RouteKind kind() const { return kind_; }
  QWidget* widget() const { return widget_; }
  // Still on the stack.
  bool isActive() const { return active_; }

  // A page that intercepts leaving: the user's pop calls `intercept` and leaves the route
  // where it is; the page decides itself, later, whether it goes (by Navigator::pop).
  void setLeaveInterceptor(std::function<void()> intercept) { interceptor_ = std::move(intercept); }
  bool interceptsLeave() const { return static_cast<bool>(interceptor_); }

 Q_SIGNALS:
  // Emitted once, when the route leaves the stack, before its widget goes.
  void ended(bryndle::RouteEnd how);

 private:
  friend class Navigator;
  friend class NavigatorView;
  QString name_;
  RouteKind kind_;
  QPointer<QWidget> widget_;
  // The dimmed frame around a dialog's or a sheet's widget, made by the navigator.
  QPointer<QWidget> frame_;
  std::function<void()> interceptor_;
  bool active_ = false;
};

// Resolves once the route has left the stack (at once when it is already deleted).
QCoro::Task<> untilEnded(QPointer<ScreenRoute> route);

}  // namespace bryndle
