#pragma once

#include <QPointer>

#include <map>
#include <memory>

#include "config/foundation/navigator.h"
#include "config/foundation/page_routes.h"
#include "provider/network/offer_presenter.h"

namespace bryndle {

// The pages of the offers that arrive through signalling servers, on the application's
// navigator. Created with the navigator before the services.
class NavigatorOfferPresenter final : public OfferPresenter {
 public:
  // `routes` must outlive the presenter.
  NavigatorOfferPresenter(Navigator& navigator, std::shared_ptr<const PageRoutes> routes);

  void showOffer(std::shared_ptr<ReceivePageVmProvider> viewModel) override;
  void closeOffer(const ReceivePageVmProvider* viewModel) override;

 private:
  QPointer<Navigator> navigator_;
  std::shared_ptr<const PageRoutes> routes_;
  // The page of each offer, while it may still be on the stack.
  std::map<const ReceivePageVmProvider*, QPointer<ScreenRoute>> pages_;
};

}  // namespace bryndle
