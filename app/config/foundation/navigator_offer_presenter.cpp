/*
 * Shows offers as pages on the navigator and remembers each page under its view model's address,
 * so closing an offer removes that very page even when others lie above it.
 */
#include "config/foundation/navigator_offer_presenter.h"

namespace bryndle {

NavigatorOfferPresenter::NavigatorOfferPresenter(Navigator& navigator,
                                                 std::shared_ptr<const PageRoutes> routes)
    : navigator_(&navigator), routes_(std::move(routes)) {}

void NavigatorOfferPresenter::showOffer(std::shared_ptr<ReceivePageVmProvider> viewModel) {
  if (!navigator_ || !routes_->incomingOffer || !viewModel) return;
  // Taken before the move below empties the shared pointer; it serves only as a map key and is not
  // dereferenced.
  const ReceivePageVmProvider* key = viewModel.get();
  std::unique_ptr<ScreenRoute> route = routes_->incomingOffer(std::move(viewModel));
  if (!route) return;
  // Pages that went already leave only empty pointers behind.
  std::erase_if(pages_, [](const auto& entry) { return entry.second.isNull(); });
  pages_[key] = navigator_->push(std::move(route), PageTransition::slideFromRight);
}

void NavigatorOfferPresenter::closeOffer(const ReceivePageVmProvider* viewModel) {
  const auto found = pages_.find(viewModel);
  if (found == pages_.end()) return;
  QPointer<ScreenRoute> page = found->second;
  // Erased before the pop, so a repeated close for this view model finds nothing.
  pages_.erase(found);
  if (navigator_ && page) navigator_->pop(page);
}

}  // namespace bryndle
