#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "config/foundation/screen_route.h"

namespace bryndle {

class NavigatorView;

// The one page stack of the application. Pages, dialogs and bottom sheets are all routes on
// it, so "close everything above X" closes dialogs too. Services push through it (by way of
// their presenters) as screens do.
//
// A route that leaves by the user's pop ends with RouteEnd::userLeft; one that the
// application removes ends with RouteEnd::removed. Transitions end at once while animations
// are off.
class Navigator : public QObject {
  Q_OBJECT
 public:
  // Answers whether animations run now; without it they always run.
  using AnimationsOn = std::function<bool()>;
  // What PageTransition::platformDefault stands for now; without it a fade.
  using PlatformTransition = std::function<PageTransition()>;

  explicit Navigator(AnimationsOn animationsOn = {}, PlatformTransition platformTransition = {},
                     QObject* parent = nullptr);
  ~Navigator() override;

  // The widget that shows the stack. It belongs to whoever puts it in place (the root);
  // until then to the navigator.
  QWidget* view() const;

  // Puts `route` on top and answers it. A dialog (opened with open()) or a sheet is drawn in
  // the view over the dimmed page, a dialog centred, a sheet along the bottom; the focus goes
  // into it, and back to where it was when it goes.
  ScreenRoute* push(std::unique_ptr<ScreenRoute> route,
                    PageTransition transition = PageTransition::slideFromRight);
  // Removes every route (each ends as removed) and shows `route` alone.
  ScreenRoute* replaceAll(std::unique_ptr<ScreenRoute> route,
                          PageTransition transition = PageTransition::fade);
  // Removes every route above `route`, dialogs and sheets included; a no-op when `route` is
  // no longer on the stack.
  void popUntil(const ScreenRoute* route);
  // Removes `route` if it is still on the stack, wherever it is, as the application's doing;
  // answers whether it was there.
  bool pop(const ScreenRoute* route);
  // The user's pop of the top route (Esc, a back button): the first route never goes; a
  // route that intercepts leaving runs its interceptor instead. Answers whether the user's
  // pop was taken (popped or intercepted).
  bool maybePop();

  ScreenRoute* top() const;
  ScreenRoute* first() const;
  int depth() const { return static_cast<int>(routes_.size()); }
  std::vector<ScreenRoute*> routes() const;
  // The topmost route of that name, or null.
  ScreenRoute* find(const QString& name) const;
  // Whether a page transition is running now.
  bool isAnimating() const;

 Q_SIGNALS:
  // After every change of the stack.
  void stackChanged();

 private:
  void remove(std::size_t index, RouteEnd how);
  void showTop(PageTransition transition);
  void attachOverlay(ScreenRoute* route);
  bool animationsOn() const;

  AnimationsOn animationsOn_;
  PlatformTransition platformTransition_;
  QPointer<NavigatorView> view_;
  std::vector<std::unique_ptr<ScreenRoute>> routes_;
};

}  // namespace bryndle
