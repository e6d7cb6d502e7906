#pragma once

#include "dialogs/dialog_dependencies.h"
#include "dialogs/favorite_dialogs.h"
#include "dialogs/open_file_dialog.h"
#include "pages/apk_picker_page.h"
#include "pages/home_page.h"
#include "pages/pickers.h"
#include "pages/progress_page.h"
#include "pages/receive_options_page.h"
#include "pages/receive_page.h"
#include "pages/receive_tab.h"
#include "pages/selected_files_page.h"
#include "pages/send_page.h"
#include "pages/send_tab.h"
#include "pages/settings_tab.h"
#include "pages/settings_tab_controller.h"
#include "widget/scan_button.h"

namespace bryndle {

struct AppContext;

// What each screen uses, taken from the running application's services: the one place that
// reads the whole context for the screens. The context must outlive what these build.

// The send side
DialogDependencies dialogDependencies(AppContext& context);
OpenFileDialogDependencies openFileDialogDependencies(AppContext& context);
FavoriteDialogDependencies favoriteDialogDependencies(AppContext& context);
ScanButton::Dependencies scanButtonDependencies(AppContext& context);
ApkPickerPage::Dependencies apkPickerPageDependencies(AppContext& context);
PickerDependencies pickerDependencies(AppContext& context);
SelectedFilesPage::Dependencies selectedFilesPageDependencies(AppContext& context);
SendTab::Dependencies sendTabDependencies(AppContext& context);
SendPage::Dependencies sendPageDependencies(AppContext& context);
HomePage::Dependencies homePageDependencies(AppContext& context);

// The receive side and the settings
ReceiveTab::Dependencies receiveTabDependencies(AppContext& context);
ReceivePage::Dependencies receivePageDependencies(AppContext& context);
ReceiveOptionsPage::Dependencies receiveOptionsPageDependencies(AppContext& context);
ProgressPage::Dependencies progressPageDependencies(AppContext& context);
// The shell entries are the context's, or the system's when the context has none.
SettingsTabController::Dependencies settingsTabControllerDependencies(AppContext& context);
// `context.settings` must exist.
NewSettingsTab::Dependencies settingsTabDependencies(AppContext& context);

}  // namespace bryndle
