#pragma once

#include <memory>

#include "model/receive_page_vm.h"

namespace bryndle {

// The page of an offer that arrived through a signalling server: the incoming-request page
// over the offer's view model. The screens implement it; without screens nothing is shown.
class OfferPresenter {
 public:
  virtual ~OfferPresenter() = default;

  virtual void showOffer(std::shared_ptr<ReceivePageVmProvider> viewModel) = 0;
  // The offer is dropped (too many are kept): its page goes too, if it is still there.
  virtual void closeOffer(const ReceivePageVmProvider* viewModel) = 0;
};

class HeadlessOfferPresenter : public OfferPresenter {
 public:
  void showOffer(std::shared_ptr<ReceivePageVmProvider>) override {}
  void closeOffer(const ReceivePageVmProvider*) override {}
};

}  // namespace bryndle
