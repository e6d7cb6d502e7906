#include "config/foundation/navigator.h"

#include <QDialog>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include <algorithm>

#include "config/foundation/color_scheme.h"
#include "config/foundation/navigator_view.h"
#include "config/foundation/theme.h"

namespace bryndle {
namespace {

constexpr int kTransitionMs = 300;
// The widest a bottom sheet gets; on a wider window it is centred.
constexpr int kSheetMaxWidth = 550;
// The space a dialog keeps from the window's edges, at the sides and above and below.
constexpr int kDialogInsetX = 40;
constexpr int kDialogInsetY = 24;
// At the sides, when the window is too narrow for the dialog and the usual space.
constexpr int kDialogNarrowInsetX = 12;
constexpr qreal kDialogRadius = 28;
// The dimming over the page below a dialog or a sheet.
constexpr QRgb kScrim = qRgba(0, 0, 0, 82);
// Where a dialog's own minimum size is kept while the window is narrower than it.
constexpr const char* kWantedMinimum = "bryndleWantedMinimumSize";

// The heights a widget wants at `width`, its height-for-width first.
int heightAt(const QWidget* widget, int width) {
  if (widget->hasHeightForWidth()) {
    const int height = widget->heightForWidth(width);
    if (height > 0) return height;
  }
  return widget->sizeHint().height();
}

// Whether Tab may move the focus to `widget`, a widget on screen.
bool takesTabFocus(const QWidget* widget) {
  return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
         !widget->focusProxy();
}

// The dimmed layer over the window that holds one dialog (a card in the middle) or one
// bottom sheet (along the bottom, at most 550 pixels wide and centred). It covers the page
// below, so the page takes no press while it is there; a press on the dim beside the card
// is the user's pop of the route. It follows the view's size, and the card follows its own
// content. Tab and Backtab stay inside the card.
class RouteFrame : public QWidget {
 public:
  RouteFrame(QWidget* parent, RouteKind kind, std::function<void()> onOutsidePress)
      : QWidget(parent), kind_(kind), onOutsidePress_(std::move(onOutsidePress)) {
    setObjectName(kind == RouteKind::dialog ? QStringLiteral("dialogFrame")
                                            : QStringLiteral("sheetFrame"));
    // Keys still reach the window while a card has nothing that takes the focus.
    setFocusPolicy(Qt::NoFocus);
  }

  QWidget* card() const { return card_; }

  void setCard(QWidget* card) {
    card_ = card;
    if (kind_ == RouteKind::dialog) {
      // A child of the window, not a window of its own.
      card->setParent(this, Qt::Widget);
      card->setProperty(kWantedMinimum, card->minimumSize());
    } else {
      card->setParent(this);
    }
    card->installEventFilter(this);
    place();
  }

  void place() {
    if (!card_) return;
    if (kind_ == RouteKind::dialog) {
      placeDialog();
    } else {
      const int width = std::min(kSheetMaxWidth, this->width());
      const int height = std::min(heightAt(card_, width), this->height() * 9 / 10);
      card_->setGeometry((this->width() - width) / 2, this->height() - height, width, height);
    }
    update();
  }

  // Moves the focus into the card: to the widget that the card chose, else to its first
  // widget that takes Tab, else to the frame, so that nothing below keeps typing.
  void focusCard() {
    if (!card_) return;
    QWidget* chosen = chosenFocus_ ? chosenFocus_.data() : nullptr;
    if (!chosen || !card_->isAncestorOf(chosen) || !chosen->isVisible()) {
      chosen = nullptr;
      QWidget* widget = card_;
      // Bounded by the widgets of the window, which the focus chain visits once each.
      for (int guard = 0; guard < 10000 && !chosen; ++guard) {
        widget = widget->nextInFocusChain();
        if (!widget || widget == card_) break;
        if (card_->isAncestorOf(widget) && takesTabFocus(widget)) chosen = widget;
      }
    }
    if (chosen) {
      chosen->setFocus(Qt::PopupFocusReason);
    } else {
      setFocusPolicy(Qt::ClickFocus);
      setFocus(Qt::PopupFocusReason);
    }
  }

  // The widget that the card's own code focused while it was built, if any.
  void rememberChosenFocus(QWidget* widget) { chosenFocus_ = widget; }
  // Where the focus was before the card opened; it goes back there when the card goes.
  void rememberFocusBefore(QWidget* widget) { focusBefore_ = widget; }
  QWidget* focusBefore() const { return focusBefore_; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The card's content changed its size (a line appeared, a section was switched).
    if (watched == card_ && event->type() == QEvent::LayoutRequest)
      QMetaObject::invokeMethod(
          this, [this] { place(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
  }

  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) place();
    return QWidget::event(event);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kScrim));
    if (kind_ != RouteKind::dialog || !qobject_cast<QDialog*>(card_.data()) || !card_->isVisible())
      return;
    // A dialog's card: the surface raised by one step of the primary colour, round corners.
    // Anything else shown as a dialog (the busy ring) stands on the dim alone.
    const ColorScheme& scheme = appColorScheme();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixColors(scheme.surface, scheme.primary, 0.11));
    painter.drawRoundedRect(QRectF(card_->geometry()), kDialogRadius, kDialogRadius);
  }

  void mousePressEvent(QMouseEvent* event) override {
    // Presses on the card that nothing in it took come here too; only the dim counts.
    if (card_ && card_->isVisible() && card_->geometry().contains(event->position().toPoint()))
      return;
    if (onOutsidePress_) onOutsidePress_();
  }

  bool focusNextPrevChild(bool next) override {
    // While it goes (hidden), the focus may leave it as usual.
    if (!card_ || !isVisible()) return QWidget::focusNextPrevChild(next);
    QWidget* start = window()->focusWidget();
    if (!start || !card_->isAncestorOf(start)) {
      focusCard();
      return true;
    }
    QWidget* widget = start;
    for (int guard = 0; guard < 10000; ++guard) {
      widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain();
      if (!widget || widget == start) break;
      if (card_->isAncestorOf(widget) && takesTabFocus(widget)) {
        widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        break;
      }
    }
    return true;
  }

 private:
  void placeDialog() {
    // A dialog asks for a least size; a narrower window gets what it has. The space at the
    // sides shrinks before the dialog does.
    const QSize wanted = card_->property(kWantedMinimum).toSize();
    const int wantedWidth =
        std::min(card_->maximumWidth(), std::max(card_->sizeHint().width(), wanted.width()));
    const int insetX = std::clamp((width() - wantedWidth) / 2, kDialogNarrowInsetX, kDialogInsetX);
    const QSize area(std::max(1, width() - 2 * insetX), std::max(1, height() - 2 * kDialogInsetY));
    card_->setMinimumSize(std::min(wanted.width(), area.width()),
                          std::min(wanted.height(), area.height()));
    const int width = std::max(card_->minimumWidth(), std::min(wantedWidth, area.width()));
    const int height =
        std::max(card_->minimumHeight(),
                 std::min({heightAt(card_, width), card_->maximumHeight(), area.height()}));
    card_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
  }

  RouteKind kind_;
  QPointer<QWidget> card_;
  QPointer<QWidget> chosenFocus_;
  QPointer<QWidget> focusBefore_;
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
    QWidget* shown = route->kind() == RouteKind::page ? route->widget() : route->frame_.data();
    if (!shown) continue;
    shown->setGeometry(rect());
    if (auto* frame = dynamic_cast<RouteFrame*>(shown)) frame->place();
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
    case RouteKind::sheet:
    case RouteKind::dialog:
      attachOverlay(route);
      break;
  }
  showTop(route->kind() == RouteKind::page ? transition : PageTransition::none);
  if (auto* frame = dynamic_cast<RouteFrame*>(route->frame_.data())) frame->focusCard();
  Q_EMIT stackChanged();
  return route;
}

void Navigator::attachOverlay(ScreenRoute* route) {
  auto* frame = new RouteFrame(view_, route->kind(), [this, route] {
    if (top() == route) maybePop();
  });
  route->frame_ = frame;
  frame->setGeometry(view_ ? view_->rect() : QRect());
  frame->rememberFocusBefore(view_ ? view_->window()->focusWidget() : nullptr);
  QWidget* card = route->widget();
  if (!card) return;
  // What the card focused while it was built; reparenting forgets it.
  frame->rememberChosenFocus(card->focusWidget());
  frame->setCard(card);
  auto* dialog = route->kind() == RouteKind::dialog ? qobject_cast<QDialog*>(card) : nullptr;
  if (!dialog) {
    card->show();
    return;
  }
  // The user closed it (a button, Esc): the route ends as left by the user. A dialog that
  // the application removes is no longer active by then.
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
  // Placed again now that it is shown and its layout has run.
  frame->place();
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
  QPointer<QWidget> focusBefore;
  if (auto* frame = dynamic_cast<RouteFrame*>(route->frame_.data()))
    focusBefore = frame->focusBefore();
  if (route->frame_) route->frame_->hide();
  if (route->widget()) route->widget()->hide();
  if (wasTop) {
    showTop(PageTransition::none);
    // The focus goes back to where it was before the dialog or sheet opened, when that is
    // still on screen; else into the dialog or sheet that is on top now.
    if (focusBefore && focusBefore->isVisible() && focusBefore->isEnabled()) {
      focusBefore->setFocus(Qt::PopupFocusReason);
    } else if (ScreenRoute* next = top()) {
      if (auto* frame = dynamic_cast<RouteFrame*>(next->frame_.data())) frame->focusCard();
    }
  }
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
