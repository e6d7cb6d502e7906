/*
 * Fills the page table with factories that build a screen from the application context at the
 * moment it is asked for. Since each factory looks up its services only when it runs, the table
 * may be filled before or after they are built. The table itself must exist by then, because it is
 * dereferenced at once. The factories hold the context by reference, so it has to outlive the last
 * call through the table.
 */
#include "config/install_page_routes.h"

#include "config/foundation/navigator.h"
#include "config/foundation/page_routes.h"
#include "config/screen_dependencies.h"
#include "dialogs/input_dialogs.h"
#include "dialogs/open_file_dialog.h"
#include "pages/language_page.h"
#include "pages/progress_page.h"
#include "pages/receive_page.h"
#include "pages/receive_tab.h"
#include "pages/send_page.h"
#include "pages/send_tab.h"
#include "pages/settings_tab.h"
#include "provider/app_context.h"

namespace bryndle {
namespace {

// F is the type of the entry and G that of the lambda, so one helper serves entries with different
// signatures. Filling the table a second time changes nothing, since set entries are kept.
template <class F, class G>
void installIfEmpty(F& entry, G page) {
  if (!entry) entry = std::move(page);
}

}  // namespace

void installPageRoutes(AppContext& context) {
  // Each screen adds one line here, installIfEmpty(routes.<its entry>, <a factory over
  // `context`>), as it comes; until then its entry stays empty and its callers do without.
  PageRoutes& routes = *context.pageRoutes;
  installIfEmpty(routes.receiveTab, [&context]() -> QWidget* {
    return new ReceiveTab(receiveTabDependencies(context));
  });
  installIfEmpty(routes.settingsTab, [&context]() -> QWidget* {
    // A set entry can still answer null, here and for the language page, so callers check the
    // result as well as the entry.
    return context.settings ? new NewSettingsTab(settingsTabDependencies(context)) : nullptr;
  });
  installIfEmpty(routes.language, [&context]() -> std::unique_ptr<ScreenRoute> {
    if (!context.settings) return nullptr;
    auto* page = new LanguagePage(*context.settings, *context.locale);
    // The navigator is the receiver, so the connection ends when either it or the page is
    // destroyed.
    QObject::connect(page, &LanguagePage::backRequested, context.navigator.get(),
                     &Navigator::maybePop);
    return std::make_unique<ScreenRoute>(QStringLiteral("language"), RouteKind::page, page);
  });
  installIfEmpty(routes.sendTab,
                 [&context]() -> QWidget* { return new SendTab(sendTabDependencies(context)); });
  installIfEmpty(routes.sendStatus, [&context](QString sessionId) {
    return makeSendStatusRoute(sendPageDependencies(context), sessionId);
  });
  installIfEmpty(routes.askPin, [&context](bool showInvalid) {
    return askPin(dialogDependencies(context), showInvalid);
  });
  installIfEmpty(
      routes.openFileDialog, [&context](QString path, FileType fileType, bool savedToGallery) {
        showOpenFileDialog(openFileDialogDependencies(context), path, fileType, savedToGallery);
      });
  installIfEmpty(routes.incomingRequest,
                 [&context](QString sessionId) -> std::unique_ptr<ScreenRoute> {
                   // Without a server there is no route to give. The next entry is handed its view
                   // model by the caller and makes no such check.
                   if (!context.server) return nullptr;
                   return ReceivePage::route(receivePageDependencies(context), sessionId);
                 });
  installIfEmpty(
      routes.incomingOffer, [&context](std::shared_ptr<ReceivePageVmProvider> viewModel) {
        return ReceivePage::route(receivePageDependencies(context), std::move(viewModel));
      });
  installIfEmpty(routes.progress,
                 [&context](QString sessionId, bool showAppBar, bool closeSessionOnLeave) {
                   return ProgressPage::route(progressPageDependencies(context), sessionId,
                                              showAppBar, closeSessionOnLeave);
                 });
}

}  // namespace bryndle
