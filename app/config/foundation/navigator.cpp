#include "config/foundation/navigator.h"

#include <QDialog>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include "config/foundation/navigator_view.h"

namespace bryndle {
namespace {

constexpr int kTransitionMs = 300;

// The dimmed area around a bottom sheet; a press on it is the user's pop of the sheet.
class SheetFrame : public QWidget {
 public:
  SheetFrame(QWidget* parent, std::function<void()> onOutsidePress)
      : QWidget(parent), onOutsidePress_(std::move(onOutsidePress)) {
    setObjectName(QStringLiteral("sheetFrame"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#sheetFrame { background: rgba(0, 0, 0, 82); }"));
  }

  void setPanel(QWidget* panel) {
    panel_ = panel;
    panel->setParent(this);
    placePanel();
  }

  void placePanel() {
    if (!panel_) return;
    const int height = std::min(panel_->sizeHint().height(), this->height() * 9 / 10);
    panel_->setGeometry(0, this->height() - height, width(), height);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { placePanel(); }
  void mousePressEvent(QMouseEvent* event) override {
    if (panel_ && panel_->geometry().contains(event->position().toPoint())) return;
    if (onOutsidePress_) onOutsidePress_();
  }

 private:
  QPointer<QWidget> panel_;
  std::function<void()> onOutsidePress_;
};

}  // namespace

NavigatorView::NavigatorView(Navigator* navigator) : navigator_(navigator) {
  setObjectName(QStringLiteral("navigator"));
}

void NavigatorView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void NavigatorView::startTransition(QAbstractAnimation* animation) {
  finishTransition();
  transition_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NavigatorView::finishTransition() {
  if (!transition_) return;
  QAbstractAnimation* running = transition_;
  transition_.clear();
  running->setCurrentTime(running->totalDuration());
  running->stop();
}

void NavigatorView::relayout() {
  finishTransition();
  const std::vector<ScreenRoute*> routes = navigator_->routes();
  // The topmost page, and everything above it, is visible; what lies below it is hidden.
  std::size_t topPage = 0;
  for (std::size_t i = 0; i < routes.size(); ++i) {
    if (routes[i]->kind() == RouteKind::page) topPage = i;
  }
  for (std::size_t i = 0; i < routes.size(); ++i) {
    ScreenRoute* route = routes[i];
    QWidget* shown = route->kind() == RouteKind::sheet ? route->frame_.data() : route->widget();
    if (!shown || route->kind() == RouteKind::dialog) continue;
    shown->setGeometry(rect());
    if (auto* frame = dynamic_cast<SheetFrame*>(shown)) frame->placePanel();
    const bool visible = i >= topPage;
    shown->setVisible(visible);
    if (visible) shown->raise();
  }
}

Navigator::Navigator(AnimationsOn animationsOn, PlatformTransition platformTransition,
                     QObject* parent)
    : QObject(parent),
      animationsOn_(std::move(animationsOn)),
      platformTransition_(std::move(platformTransition)),
      view_(new NavigatorView(this)) {}

Navigator::~Navigator() {
  // The routes go first; their widgets are children of the view.
  routes_.clear();
  if (view_ && !view_->parent()) delete view_.data();
}

QWidget* Navigator::view() const { return view_; }

bool Navigator::animationsOn() const { return !animationsOn_ || animationsOn_(); }

ScreenRoute* Navigator::push(std::unique_ptr<ScreenRoute> owned, PageTransition transition) {
  ScreenRoute* route = owned.get();
  route->active_ = true;
  routes_.push_back(std::move(owned));
  switch (route->kind()) {
    case RouteKind::page:
      if (route->widget()) route->widget()->setParent(view_);
      break;
    case RouteKind::sheet: {
      auto* frame = new SheetFrame(view_, [this, route] {
        if (top() == route) maybePop();
      });
      route->frame_ = frame;
      if (route->widget()) frame->setPanel(route->widget());
      break;
    }
    case RouteKind::dialog:
      attachDialog(route);
      break;
  }
  showTop(route->kind() == RouteKind::page ? transition : PageTransition::none);
  Q_EMIT stackChanged();
  return route;
}

void Navigator::attachDialog(ScreenRoute* route) {
  auto* dialog = qobject_cast<QDialog*>(route->widget());
  if (!dialog) return;
  QWidget* owner = view_ ? view_->window() : nullptr;
  dialog->setParent(owner, dialog->windowFlags() | Qt::Dialog);
  // The user closed it (a button, Esc, the frame's close box): the route ends as left by the
  // user. A dialog that the application removes is no longer active by then.
  QPointer<ScreenRoute> guarded = route;
  connect(dialog, &QDialog::finished, this, [this, guarded] {
    if (!guarded || !guarded->isActive()) return;
    for (std::size_t i = 0; i < routes_.size(); ++i) {
      if (routes_[i].get() == guarded) {
        remove(i, RouteEnd::userLeft);
        return;
      }
    }
  });
  dialog->open();
}

ScreenRoute* Navigator::replaceAll(std::unique_ptr<ScreenRoute> route, PageTransition transition) {
  // Bounded by the depth: each turn removes one route, and nothing is pushed meanwhile
  // except by the removed routes' own handlers, which then go too.
  for (int guard = 0; !routes_.empty() && guard < 10000; ++guard)
    remove(routes_.size() - 1, RouteEnd::removed);
  return push(std::move(route), transition);
}

void Navigator::popUntil(const ScreenRoute* target) {
  if (!target || !target->isActive()) return;
  for (int guard = 0; !routes_.empty() && routes_.back().get() != target && guard < 10000; ++guard)
    remove(routes_.size() - 1, RouteEnd::removed);
}

bool Navigator::pop(const ScreenRoute* route) {
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    if (routes_[i].get() == route) {
      remove(i, RouteEnd::removed);
      return true;
    }
  }
  return false;
}

bool Navigator::maybePop() {
  if (routes_.empty()) return false;
  ScreenRoute* route = routes_.back().get();
  if (routes_.size() == 1) return false;
  if (route->interceptsLeave()) {
    // The interceptor may pop the route itself; keep a copy, since that frees it.
    auto intercept = route->interceptor_;
    intercept();
    return true;
  }
  remove(routes_.size() - 1, RouteEnd::userLeft);
  return true;
}

void Navigator::remove(std::size_t index, RouteEnd how) {
  if (index >= routes_.size()) return;
  const bool wasTop = index + 1 == routes_.size();
  std::unique_ptr<ScreenRoute> route = std::move(routes_[index]);
  routes_.erase(routes_.begin() + static_cast<std::ptrdiff_t>(index));
  route->active_ = false;
  if (auto* dialog = qobject_cast<QDialog*>(route->widget()); dialog && dialog->isVisible())
    dialog->reject();
  if (route->widget()) route->widget()->hide();
  if (route->frame_) route->frame_->hide();
  if (wasTop) showTop(PageTransition::none);
  // Told after it left, so that what it does in answer sees the stack without it.
  Q_EMIT route->ended(how);
  route.release()->deleteLater();
  Q_EMIT stackChanged();
}

void Navigator::showTop(PageTransition transition) {
  if (!view_) return;
  view_->relayout();
  ScreenRoute* route = top();
  if (!route) return;
  QWidget* page = route->kind() == RouteKind::page ? route->widget() : nullptr;
  if (page) page->setFocus(Qt::OtherFocusReason);
  if (transition == PageTransition::platformDefault)
    transition = platformTransition_ ? platformTransition_() : PageTransition::fade;
  if (!page || transition == PageTransition::none || !animationsOn() || depth() < 2) return;
  if (transition == PageTransition::slideFromRight) {
    auto* slide = new QPropertyAnimation(page, "pos");
    slide->setDuration(kTransitionMs);
    slide->setEasingCurve(QEasingCurve::InOutCubic);
    slide->setStartValue(QPoint(view_->width(), 0));
    slide->setEndValue(QPoint(0, 0));
    page->move(view_->width(), 0);
    // The page below stays visible until the new one covers it.
    const std::vector<ScreenRoute*> all = routes();
    QPointer<QWidget> below = all.size() >= 2 && all[all.size() - 2]->kind() == RouteKind::page
                                  ? all[all.size() - 2]->widget()
                                  : nullptr;
    if (below) {
      below->show();
      page->raise();
    }
    connect(slide, &QAbstractAnimation::finished, page, [below] {
      if (below) below->hide();
    });
    view_->startTransition(slide);
  } else {
    auto* effect = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity");
    fade->setDuration(kTransitionMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<QWidget> guardedPage = page;
    connect(fade, &QAbstractAnimation::finished, page, [guardedPage] {
      if (guardedPage) guardedPage->setGraphicsEffect(nullptr);
    });
    view_->startTransition(fade);
  }
}

ScreenRoute* Navigator::top() const { return routes_.empty() ? nullptr : routes_.back().get(); }

ScreenRoute* Navigator::first() const { return routes_.empty() ? nullptr : routes_.front().get(); }

std::vector<ScreenRoute*> Navigator::routes() const {
  std::vector<ScreenRoute*> result;
  result.reserve(routes_.size());
  for (const auto& route : routes_) result.push_back(route.get());
  return result;
}

ScreenRoute* Navigator::find(const QString& name) const {
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    if ((*it)->name() == name) return it->get();
  }
  return nullptr;
}

bool Navigator::isAnimating() const { return view_ && view_->isAnimating(); }

}  // namespace bryndle
