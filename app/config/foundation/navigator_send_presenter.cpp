/*
 * Opens the sending side's pages as routes and passes PIN questions to the dialog entry of the
 * route table; it keeps no record of the pages it pushed.
 */
#include "config/foundation/navigator_send_presenter.h"

namespace bryndle {

NavigatorSendPresenter::NavigatorSendPresenter(Navigator& navigator,
                                               std::shared_ptr<const PageRoutes> routes)
    : navigator_(&navigator), routes_(std::move(routes)) {}

void NavigatorSendPresenter::openSendPage(QString sessionId) {
  if (navigator_ && routes_->sendStatus)
    navigator_->push(routes_->sendStatus(std::move(sessionId)), PageTransition::fade);
}

void NavigatorSendPresenter::openProgressPage(QString sessionId, bool showAppBar,
                                              bool closeSessionOnLeave) {
  if (!navigator_ || !routes_->progress) return;
  // Everything above the first route goes: a stack of home, send page and dialog shrinks to home,
  // and the push then makes the depth 2.
  navigator_->popUntil(navigator_->first());
  navigator_->push(routes_->progress(std::move(sessionId), showAppBar, closeSessionOnLeave),
                   PageTransition::fade);
}

void NavigatorSendPresenter::showHomeWithSendTab() {
  if (navigator_ && routes_->home) navigator_->replaceAll(routes_->home(HomeTab::send));
}

QCoro::Task<std::optional<QString>> NavigatorSendPresenter::askPin(bool showInvalid) {
  // A copy: the table may change while the dialog waits.
  const auto ask = routes_->askPin;
  // Without a dialog the caller gets the same answer as for a cancelled one.
  if (!ask) co_return std::nullopt;
  co_return co_await ask(showInvalid);
}

}  // namespace bryndle
