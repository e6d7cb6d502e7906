#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "config/foundation/navigator.h"
#include "config/foundation/page_routes.h"
#include "provider/network/receive_presenter.h"

namespace bryndle {

// The receive controller's pages on the application's navigator. Created with the navigator
// before the services; the controller is handed over once it exists.
class NavigatorReceivePresenter final : public ReceivePresenter {
 public:
  // `bringForward` shows and focuses the window; `routes` must outlive the presenter.
  NavigatorReceivePresenter(Navigator& navigator, std::shared_ptr<const PageRoutes> routes,
                            std::function<void()> bringForward);

  void setController(ReceiveController* controller) override;

  void bringWindowForward() override;
  void showIncomingRequest(const QString& sessionId) override;
  void closePagesAboveReceive() override;
  void showProgress(const QString& sessionId) override;
  void senderCanceled(const QString& sessionId) override;
  void goHome() override;
  void showOpenFileDialog(const QString& path, FileType fileType, bool savedToGallery) override;
  // A snackbar on the page in front.
  void showReceiveFailure(const QString& error) override;

 private:
  QPointer<Navigator> navigator_;
  std::shared_ptr<const PageRoutes> routes_;
  std::function<void()> bringForward_;
  // Stands in for the pages that do not exist yet.
  HeadlessReceivePresenter headless_;
  // The pages of the receive sessions, each with the session it belongs to.
  QPointer<ScreenRoute> incomingRequest_;
  QString incomingSessionId_;
  QPointer<ScreenRoute> progress_;
  QString progressSessionId_;
};

}  // namespace bryndle
