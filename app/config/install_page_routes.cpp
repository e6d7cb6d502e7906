#include "config/install_page_routes.h"

#include "config/navigator.h"
#include "config/page_routes.h"
#include "pages/language_page.h"
#include "pages/progress_page.h"
#include "pages/receive_page.h"
#include "pages/receive_tab.h"
#include "provider/app_context.h"

namespace bryndle {
namespace {

template <class F, class G>
void installIfEmpty(F& entry, G page) {
  if (!entry) entry = std::move(page);
}

}  // namespace

void installPageRoutes(AppContext& context) {
  // Each screen adds one line here, installIfEmpty(routes.<its entry>, <a factory over
  // `context`>), as it comes; until then its entry stays empty and its callers do without.
  PageRoutes& routes = *context.pageRoutes;
  installIfEmpty(routes.receiveTab, [&context]() -> QWidget* { return new ReceiveTab(context); });
  installIfEmpty(routes.language, [&context]() -> std::unique_ptr<ScreenRoute> {
    if (!context.settings) return nullptr;
    auto* page = new LanguagePage(*context.settings, *context.locale);
    QObject::connect(page, &LanguagePage::backRequested, context.navigator.get(), &Navigator::maybePop);
    return std::make_unique<ScreenRoute>(QStringLiteral("language"), RouteKind::page, page);
  });
  installIfEmpty(routes.incomingRequest, [&context](QString sessionId) -> std::unique_ptr<ScreenRoute> {
    if (!context.server) return nullptr;
    return ReceivePage::route(context, sessionId);
  });
  installIfEmpty(routes.progress, [&context](QString sessionId, bool showAppBar, bool closeSessionOnLeave) {
    return ProgressPage::route(context, sessionId, showAppBar, closeSessionOnLeave);
  });
}

}  // namespace bryndle
