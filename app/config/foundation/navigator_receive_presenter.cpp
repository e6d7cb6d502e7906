/*
 * Turns the steps of a receive session into changes of the page stack: a request page, progress
 * pushed over it, or home as the sole page. The request and progress pages are held as guarded
 * pointers, each paired with its session id, which showProgress and senderCanceled compare before
 * relying on them. When no request page can be shown, or no page follows a cancelled session, the
 * headless presenter takes over.
 */
#include "config/foundation/navigator_receive_presenter.h"

namespace bryndle {

NavigatorReceivePresenter::NavigatorReceivePresenter(Navigator& navigator,
                                                     std::shared_ptr<const PageRoutes> routes,
                                                     std::function<void()> bringForward)
    : navigator_(&navigator), routes_(std::move(routes)), bringForward_(std::move(bringForward)) {}

// Only the headless fallback uses the controller here; the page builders get just a session id.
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
  std::unique_ptr<ScreenRoute> route = routes_->incomingRequest(sessionId);
  if (!route) {
    headless_.showIncomingRequest(sessionId);
    return;
  }
  incomingRequest_ = navigator_->push(std::move(route), PageTransition::slideFromRight);
  // Set only when a page was really pushed; the headless path leaves the earlier pair as it was.
  incomingSessionId_ = sessionId;
}

void NavigatorReceivePresenter::closePagesAboveReceive() {
  if (navigator_ && incomingRequest_) navigator_->popUntil(incomingRequest_);
}

void NavigatorReceivePresenter::showProgress(const QString& sessionId) {
  if (!navigator_ || !routes_->progress) return;
  // The decided request's page stays under the progress of its session, every page above it
  // gone, and leaves with it.
  if (incomingRequest_ && incomingSessionId_ == sessionId) navigator_->popUntil(incomingRequest_);
  // Asks for no app bar and for the session to be closed on leave.
  std::unique_ptr<ScreenRoute> route = routes_->progress(sessionId, false, true);
  if (!route) return;
  progress_ = navigator_->push(std::move(route), PageTransition::fade);
  progressSessionId_ = sessionId;
}

void NavigatorReceivePresenter::senderCanceled(const QString& sessionId) {
  // Without a page that follows the session, nobody would ever close it.
  const bool requestShown =
      incomingRequest_ && incomingRequest_->isActive() && incomingSessionId_ == sessionId;
  // A page counts only while it is on the stack and for the same session: with pages for A alone,
  // a cancel of B leaves both flags false and goes to the headless presenter.
  const bool progressShown = progress_ && progress_->isActive() && progressSessionId_ == sessionId;
  if (!requestShown && !progressShown) headless_.senderCanceled(sessionId);
}

void NavigatorReceivePresenter::goHome() {
  if (navigator_ && routes_->home) navigator_->replaceAll(routes_->home(HomeTab::receive));
}

void NavigatorReceivePresenter::showOpenFileDialog(const QString& path, FileType fileType,
                                                   bool savedToGallery) {
  if (routes_->openFileDialog) routes_->openFileDialog(path, fileType, savedToGallery);
}

void NavigatorReceivePresenter::showReceiveFailure(const QString& error) {
  if (!navigator_ || !routes_->showSnackbar) return;
  ScreenRoute* front = navigator_->top();
  // With an empty stack or a widget already gone, the message is dropped.
  if (front && front->widget()) routes_->showSnackbar(front->widget(), error);
}

}  // namespace bryndle
