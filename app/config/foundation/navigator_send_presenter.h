#pragma once

#include <QPointer>

#include <memory>

#include "config/foundation/navigator.h"
#include "config/foundation/page_routes.h"
#include "provider/network/send_presenter.h"

namespace bryndle {

// The send service's pages and PIN dialog on the application's navigator. Created with the
// navigator before the services.
class NavigatorSendPresenter final : public SendPresenter {
 public:
  NavigatorSendPresenter(Navigator& navigator, std::shared_ptr<const PageRoutes> routes);

  void openSendPage(QString sessionId) override;
  void openProgressPage(QString sessionId, bool showAppBar, bool closeSessionOnLeave) override;
  void showHomeWithSendTab() override;
  QCoro::Task<std::optional<QString>> askPin(bool showInvalid) override;

 private:
  QPointer<Navigator> navigator_;
  std::shared_ptr<const PageRoutes> routes_;
};

}  // namespace bryndle
