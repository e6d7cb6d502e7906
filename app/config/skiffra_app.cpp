#include "config/skiffra_app.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

#include "common/util/traced_error.h"
#include "config/foundation/navigator.h"
#include "config/foundation/page_routes.h"
#include "config/foundation/theme.h"
#include "config/install_page_routes.h"
#include "config/screen_dependencies.h"
#include "config/shortcut_watcher.h"
#include "config/window_watcher.h"
#include "gen/locale_settings.h"
#include "pages/home_page.h"
#include "provider/animation_switch.h"
#include "provider/app_context.h"
#include "provider/clipboard_paste.h"
#include "provider/isolate/isolate_actions.h"

namespace bryndle {
namespace {

std::unique_ptr<ScreenRoute> homeRoute(AppContext& context, HomeTab tab, bool appStart) {
  return std::make_unique<ScreenRoute>(QStringLiteral("home"), RouteKind::page,
                                       new HomePage(homePageDependencies(context), tab, appStart));
}

// Everything it needs is taken by value: the root and the context may go while it waits.
QCoro::Task<> runPaste(QPointer<SkiffraApp> root, QPointer<plugins::ClipboardPlugin> clipboard,
                       std::shared_ptr<SelectedSendingFilesNotifier> selection,
                       std::shared_ptr<PageRoutes> routes, QPointer<QWidget> page,
                       QPointer<HomePageController> homePageController, QString nothingToPaste) {
  auto snackbar = [routes, page](QString text) {
    if (routes && routes->showSnackbar) routes->showSnackbar(page, std::move(text));
  };
  bool failed = false;
  try {
    co_await pasteFromClipboard(clipboard, selection, snackbar, nothingToPaste);
  } catch (...) {
    failed = true;
  }
  // The tab change only while the root is still in place, and not after a failed pick.
  if (failed || !root || !homePageController) co_return;
  homePageController->dispatch(ChangeTabAction{HomeTab::send});
}

}  // namespace

QString SkiffraApp::title() const { return context_.locale->translations().app().title(); }

SkiffraApp::SkiffraApp(AppContext& context, Options options, QWidget* parent)
    : QWidget(parent), context_(context), options_(std::move(options)) {
  setObjectName(QStringLiteral("skiffraApp"));
  setWindowTitle(title());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(context.navigator->view());

  // A service that replaces the stack with the home page gets one whose post-start
  // sequence runs with the app-start flag cleared.
  context.pageRoutes->home = [&context](HomeTab tab) { return homeRoute(context, tab, false); };
  installPageRoutes(context);

  // Theme and colour modes apply in place (palette and style sheet), never for other
  // settings; a new locale re-reads every text in place. The stack is never rebuilt.
  if (context.settings) {
    auto* themes = new ThemeApplier(*context.settings, &systemBrightness, this);
    // A change of theme cross-fades over 200 ms, at once while animations are off.
    themes->setTransition([this](const std::function<void()>& applyTheme) {
      const int duration = context_.animations ? context_.animations->scaledDuration(kThemeChangeMs)
                                               : kThemeChangeMs;
      crossFadeTheme(this, duration, applyTheme);
    });
  }
  connect(context.locale.get(), &LocaleSettings::localeChanged, this, [] { applyTextsInPlace(); });

  lifeCycle_ =
      new LifeCycleWatcher([this](AppLifecycleState state) { onLifecycleChange(state); }, this);
  auto exitApp = [this] {
    if (options_.exitApp) {
      options_.exitApp();
    } else {
      // The event loop ends, and with it the program, through the same teardown as any
      // other end: the receive session closes and the workers are joined.
      QCoreApplication::exit(0);
    }
  };
  windowWatcher_ = new WindowWatcher(context, {.exitApp = exitApp}, this);
  trayWatcher_ = new TrayWatcher(context, exitApp, this);
  ShortcutWatcher::Actions actions;
  actions.exitApp = exitApp;
  actions.closeWindow = [this] {
    if (options_.closeWindow) {
      options_.closeWindow();
    } else if (context_.plugins.windowManager) {
      windowWatcher_->closeWindow();
    } else {
      window()->close();
    }
  };
  actions.popPage = [this] { context_.navigator->maybePop(); };
  // A dialog or a sheet over the page keeps the page from taking a paste.
  actions.paste = [this] {
    ScreenRoute* top = context_.navigator->top();
    if (!top || top->kind() == RouteKind::page) paste();
  };
  shortcuts_ = new ShortcutWatcher(this, std::move(actions), this);

  context.navigator->push(homeRoute(context, HomeTab::receive, true), PageTransition::none);
}

SkiffraApp::~SkiffraApp() = default;

void SkiffraApp::onLifecycleChange(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::detached:
      if (context_.isolates) context_.isolates->dispatchAsync(IsolateDisposeAction{});
      break;
    case AppLifecycleState::resumed:
      if (context_.localIp) context_.localIp->initLocalIp();
      break;
    case AppLifecycleState::inactive:
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
      break;
  }
}

void SkiffraApp::paste() {
  // The snackbar shows on the page that is on top now.
  ScreenRoute* top = context_.navigator->top();
  runPaste(QPointer<SkiffraApp>(this), context_.plugins.clipboard, context_.selectedSendingFiles,
           context_.pageRoutes, top ? top->widget() : nullptr, &context_.homePageController,
           context_.locale->translations().general().noItemsInClipboard());
}

}  // namespace bryndle
