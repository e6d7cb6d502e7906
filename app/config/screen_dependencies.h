#pragma once

// What each screen is built with, taken from the running application's services in this one
// place: the screens themselves name only what they use.

namespace bryndle {
struct AppContext;
}  // namespace bryndle

// The receive side and the settings
#include "pages/progress_page.h"
#include "pages/receive_options_page.h"
#include "pages/receive_page.h"
#include "pages/receive_tab.h"
#include "pages/settings_tab.h"
#include "pages/settings_tab_controller.h"

namespace bryndle {

ReceiveTab::Dependencies receiveTabDependencies(AppContext& context);
ReceivePage::Dependencies receivePageDependencies(AppContext& context);
ReceiveOptionsPage::Dependencies receiveOptionsPageDependencies(AppContext& context);
ProgressPage::Dependencies progressPageDependencies(AppContext& context);
// The shell entries are the context's, or the system's when the context has none.
SettingsTabController::Dependencies settingsTabControllerDependencies(AppContext& context);
// `context.settings` must exist.
NewSettingsTab::Dependencies settingsTabDependencies(AppContext& context);

}  // namespace bryndle
