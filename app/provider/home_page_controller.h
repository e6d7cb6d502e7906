#pragma once

#include <QString>

#include <functional>

#include "core/service.h"

namespace bryndle {

enum class HomeTab { receive, send };

// "HomeTab.receive", "HomeTab.send".
QString toString(HomeTab tab);

// The state of the home page controller: a current tab that other parts set and no screen
// shows, and the two callbacks that dispatch its actions.
struct HomePageVm {
  HomeTab currentTab = HomeTab::receive;
  std::function<void(HomeTab)> changeTab;
  std::function<void()> resetToHome;
};

struct ChangeTabAction {
  HomeTab tab = HomeTab::receive;
  HomePageVm reduce(const HomePageVm& state) const;
};

struct ResetToHomeAction {
  HomePageVm reduce(const HomePageVm& state) const;
};

// homePageControllerProvider: lives for the whole process.
class HomePageController : public Service<HomePageVm> {
 public:
  explicit HomePageController(QObject* parent = nullptr);
};

}  // namespace bryndle
