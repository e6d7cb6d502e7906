/*
 * Turns the events of a receive session into steps on the navigator, with pages made by the page
 * table's factories. An incoming request pushes a page that is remembered, so that later steps can
 * return to it or replace it with the progress page. Where the navigator or a needed entry is
 * missing, a step goes to `headless_` or does nothing.
 */
#include "config/navigator_receive_presenter.h"

namespace bryndle {

NavigatorReceivePresenter::NavigatorReceivePresenter(Navigator& navigator,
                                                     std::shared_ptr<const PageRoutes> routes,
                                                     std::function<void()> bringForward)
    : navigator_(&navigator), routes_(std::move(routes)), bringForward_(std::move(bringForward)) {}

void NavigatorReceivePresenter::setController(ReceiveController* controller) {
  headless_.setController(controller);
}

void NavigatorReceivePresenter::bringWindowForward() {
  if (bringForward_) bringForward_();
}

void NavigatorReceivePresenter::showIncomingRequest(const QString& sessionId) {
  if (!navigator_ || !routes_->incomingRequest) {
    headless_.showIncomingRequest(sessionId);
    return;
  }
  // The route is kept because closePagesAboveReceive() pops down to it and showProgress() takes it
  // off.
  incomingRequest_ = navigator_->push(routes_->incomingRequest(sessionId), PageTransition::slideFromRight);
}

void NavigatorReceivePresenter::closePagesAboveReceive() {
  if (navigator_ && incomingRequest_) navigator_->popUntil(incomingRequest_);
}

void NavigatorReceivePresenter::showProgress(const QString& sessionId) {
  // This test comes before the pop, so without a progress entry the request's page stays.
  if (!navigator_ || !routes_->progress) return;
  // The decided request's page gives way to the progress of its session.
  if (incomingRequest_) navigator_->pop(incomingRequest_);
  // The flags are `showAppBar` (false) and `closeSessionOnLeave` (true).
  navigator_->push(routes_->progress(sessionId, false, true), PageTransition::fade);
}

void NavigatorReceivePresenter::senderCanceled(const QString& sessionId) {
  // Without a page that follows the session, nobody would ever close it.
  if (!routes_->incomingRequest || !routes_->progress) headless_.senderCanceled(sessionId);
}

void NavigatorReceivePresenter::goHome() {
  if (navigator_ && routes_->home) navigator_->replaceAll(routes_->home(HomeTab::receive));
}

void NavigatorReceivePresenter::showOpenFileDialog(const QString& path, FileType fileType,
                                                   bool savedToGallery) {
  if (routes_->openFileDialog) routes_->openFileDialog(path, fileType, savedToGallery);
}

}  // namespace bryndle
