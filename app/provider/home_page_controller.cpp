/*
 * Holds the home page's current tab and gives its readers two callbacks that dispatch the matching
 * actions back to the service.
 */
#include "provider/home_page_controller.h"

namespace bryndle {

QString toString(HomeTab tab) {
  return tab == HomeTab::send ? QStringLiteral("HomeTab.send") : QStringLiteral("HomeTab.receive");
}

HomePageVm ChangeTabAction::reduce(const HomePageVm& state) const {
  // Copying the whole state carries the callbacks along; a fresh HomePageVm would leave them empty
  // and calling one would throw.
  HomePageVm next = state;
  next.currentTab = tab;
  return next;
}

HomePageVm ResetToHomeAction::reduce(const HomePageVm& state) const {
  HomePageVm next = state;
  next.currentTab = HomeTab::receive;
  return next;
}

HomePageController::HomePageController(QObject* parent) : Service<HomePageVm>({}, parent) {
  // The callbacks dispatch on this service, which outlives every copy of its state.
  HomePageVm first;
  first.changeTab = [this](HomeTab tab) { dispatch(ChangeTabAction{tab}); };
  first.resetToHome = [this] { dispatch(ResetToHomeAction{}); };
  setState(std::move(first));
}

}  // namespace bryndle
