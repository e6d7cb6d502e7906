#include "config/init.h"

#include "common/util/allocator_tuning.h"

#include <QCoreApplication>
#include <QMainWindow>

#include <optional>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "config/app_arguments.h"
#include "config/desktop_start_up_steps.h"
#include "config/error_app.h"
#include "config/foundation/first_frame.h"
#include "config/foundation/navigator.h"
#include "config/foundation/navigator_offer_presenter.h"
#include "config/foundation/navigator_receive_presenter.h"
#include "config/foundation/navigator_send_presenter.h"
#include "config/foundation/page_routes.h"
#include "config/skiffra_app.h"
#include "config/tray_helper.h"
#include "pages/pickers.h"
#include "provider/load_selection_from_args_action.h"
#include "provider/selected_sending_files_notifier.h"
#include "util/app_version.h"
#include "util/native/screen_wake_lock.h"
#include "util/native/termination_signals.h"
#include "util/platform.h"

namespace bryndle {
namespace {

Logger initLog() { return Logger(logger_names::init); }

// Keeps the application context alive for as long as the window it runs in, and takes both
// down in order: the screens first, since they read the services, then the services.
class ContextHolder : public QObject {
 public:
  ContextHolder(std::shared_ptr<AppContext> context, QObject* parent)
      : QObject(parent), context_(std::move(context)) {}
  ~ContextHolder() override { tearDown(); }

  void setRoot(QWidget* root) { root_ = root; }

  // The program ends: the receive session closes (a partly received file is deleted) and the
  // workers are joined within their bound, as the context goes.
  void tearDown() {
    delete root_.data();
    context_.reset();
  }

 private:
  std::shared_ptr<AppContext> context_;
  QPointer<QWidget> root_;
};

// Puts `view` into the window: as the main window's central widget, else filling it.
void setView(QWidget* window, QWidget* view) {
  if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
    mainWindow->setCentralWidget(view);
  } else {
    view->setParent(window);
    view->resize(window->size());
  }
}

QCoro::Task<> runPostInit(QPointer<QWidget> homePage, std::shared_ptr<AppContext> context,
                          bool appStart, std::shared_ptr<StartUpSteps> steps) {
  std::optional<CaughtError> failure;
  try {
    co_await postInit(homePage, context, appStart, steps);
  } catch (...) {
    failure = describeCurrentException();
  }
  // Nobody awaits this run, so what escapes it must at least reach the log.
  if (failure)
    initLog().severe(QStringLiteral("Error after start-up"), failure->error, failure->stackTrace);
}

QCoro::Task<> runApp(QStringList arguments, QPointer<QWidget> window,
                     std::shared_ptr<StartUpSteps> steps, plugins::DesktopPlugins plugins) {
  std::shared_ptr<AppContext> context;
  std::optional<CaughtError> failure;
  try {
    context = co_await preInit(arguments, steps, plugins, window);
  } catch (...) {
    failure = describeCurrentException();
  }
  if (failure) {
    showInitErrorApp(window, *failure);
    co_return;
  }
  if (!context) co_return;

  QObject* owner = window ? static_cast<QObject*>(window.data()) : QCoreApplication::instance();
  auto* holder = new ContextHolder(context, owner);
  if (!window) co_return;

  // Every home page runs the post-start sequence after its first frame; only the first one
  // (the root's) has the app-start flag set.
  std::weak_ptr<AppContext> weak = context;
  context->pageRoutes->homeFirstFrame = [weak, steps](QPointer<QWidget> page, bool appStart) {
    if (const auto context = weak.lock()) runPostInit(page, context, appStart, steps);
  };
  context->pageRoutes->showSnackbar = [steps](QPointer<QWidget> page, QString text) {
    steps->showSnackbar(page, std::move(text));
  };
  auto* root = new SkiffraApp(*context, {});
  holder->setRoot(root);
  setView(window, root);
  // The life-cycle watcher hears of the end first (it stops the workers), then this.
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, holder,
                   [holder] { holder->tearDown(); });
  steps->windowReady();
}

}  // namespace

void makeScreenFoundations(AppContext& context, QPointer<QWidget> window) {
  // The animation switch is built with the settings, after this: both are read when a page
  // is pushed. The navigator is the context's own, so the reference outlives it.
  context.navigator = std::make_shared<Navigator>(
      [&context] { return !context.animations || context.animations->enabled(); },
      [&context] {
        if (!context.animations) return PageTransition::fade;
        switch (context.animations->routeTransition()) {
          case RouteTransition::none:
            return PageTransition::none;
          case RouteTransition::slideFromRight:
            return PageTransition::slideFromRight;
          case RouteTransition::material:
            return PageTransition::fade;
        }
        return PageTransition::fade;
      });
  context.pageRoutes = std::make_shared<PageRoutes>();
  // Removing the last item and clearing the selection start the cleanup of picker copies.
  if (context.selectedSendingFiles) {
    context.selectedSendingFiles->setClearCache(
        [&context] { dispatchClearCache(context.plugins); });
  }
  QPointer<plugins::WindowManagerPlugin> windowManager = context.plugins.windowManager;
  auto bringForward = [window, windowManager, &context] {
    if (windowManager) {
      showFromTray(windowManager, context.sleep);
    } else if (window) {
      window->show();
      window->raise();
      window->activateWindow();
    }
  };
  context.receivePresenter = std::make_shared<NavigatorReceivePresenter>(
      *context.navigator, context.pageRoutes, std::move(bringForward));
  context.sendPresenter =
      std::make_unique<NavigatorSendPresenter>(*context.navigator, context.pageRoutes);
  context.offerPresenter =
      std::make_shared<NavigatorOfferPresenter>(*context.navigator, context.pageRoutes);
}

int main(engine::EngineHost& host) {
  // A stop from the system ends the program the orderly way, as its own exit does.
  new TerminationSignals({}, QCoreApplication::instance());
  return main(host, std::make_shared<DesktopStartUpSteps>(
                        host.window, plugins::DesktopPlugins::fromRegistry(host.plugins)));
}

int main(engine::EngineHost& host, std::shared_ptr<StartUpSteps> steps) {
  // A task that is not awaited keeps running on the event loop and frees itself at its end.
  runApp(host.arguments, QPointer<QWidget>(host.window), std::move(steps),
         plugins::DesktopPlugins::fromRegistry(host.plugins));
  return 0;
}

QCoro::Task<std::shared_ptr<AppContext>> preInit(QStringList arguments,
                                                 std::shared_ptr<StartUpSteps> steps,
                                                 plugins::DesktopPlugins plugins,
                                                 QPointer<QWidget> window) {
  tuneAllocatorForTransfers();
  const AppOptions options = readAppOptions(arguments);
  initLogger(options.verbose ? LogLevel::All : LogLevel::Info);
  const Logger logger = initLog();
  logger.info(QStringLiteral("Starting version %1 (%2)").arg(appVersionName(), appBuildNumber()));
  logger.fine(QStringLiteral("Arguments: [%1]").arg(arguments.join(QStringLiteral(", "))));

  logger.fine(QStringLiteral("Loading native libraries"));
  co_await steps->loadNativeLibraries();
  logger.fine(QStringLiteral("Reading accent colours"));
  const bool dynamicColorsAvailable = co_await steps->readAccentColors();
  logger.fine(QStringLiteral("Opening settings"));
  const OpenedSettings settings = co_await steps->openSettingsStore(dynamicColorsAvailable);
  if (settings.firstStart && !settings.portable) {
    logger.fine(QStringLiteral("Adding the Send-to entry"));
    co_await steps->createSendToEntry();
  }
  co_await steps->initTexts();

  bool hidden = false;
  if (checkPlatformIsDesktop()) {
    logger.fine(QStringLiteral("Looking for a running copy"));
    if (co_await steps->handOverToRunningCopy(arguments)) {
      logger.info(QStringLiteral("Handed the arguments to the running copy"));
      steps->exitAfterHandOver();
      co_return std::shared_ptr<AppContext>();
    }
    std::optional<QString> trayFailure;
    try {
      co_await steps->setUpTray();
    } catch (...) {
      trayFailure = currentExceptionText();
    }
    if (trayFailure) logger.warning(QStringLiteral("Initializing tray failed: ") + *trayFailure);
    co_await steps->initWindowDimensions();
    hidden = options.hidden;
    steps->registerWindowReady(hidden);
  }

  auto context = std::make_shared<AppContext>();
  context->appArguments = arguments;
  context->sleep.setState(hidden);
  context->plugins = plugins;
  context->wakeLock = createScreenWakeLock();
  makeScreenFoundations(*context, window);
  logger.fine(QStringLiteral("Building the services"));
  co_await steps->buildStateContainer(context);
  logger.fine(QStringLiteral("Starting the workers"));
  co_await steps->setUpWorkers(context);
  logger.fine(QStringLiteral("Start-up finished"));
  co_return context;
}

QCoro::Task<> postInit(QPointer<QWidget> homePage, std::shared_ptr<AppContext> context,
                       bool appStart, std::shared_ptr<StartUpSteps> steps) {
  const Logger logger = initLog();
  logger.fine(QStringLiteral("Starting the server"));
  std::optional<QString> serverFailure;
  try {
    co_await steps->startServerFromSettings(context);
  } catch (...) {
    serverFailure = currentExceptionText();
  }
  if (serverFailure && homePage) steps->showSnackbar(homePage, *serverFailure);
  // Once per process: what the start had to set aside (the services logged it already). One
  // snackbar shows at a time, so a failed server start shares it.
  if (appStart && context->persistence && !context->persistence->startNotices().isEmpty()) {
    QStringList lines = context->persistence->startNotices();
    if (serverFailure) lines.prepend(*serverFailure);
    if (homePage) steps->showNotice(homePage, lines.join(QStringLiteral("\n\n")));
  }

  try {
    steps->startMulticastListener(context);
  } catch (...) {
    logger.warning(QStringLiteral("Starting multicast listener failed"), currentExceptionText());
  }
  steps->setUpSignalingConnections(context);

  if (appStart) co_await handleAppStartArguments(context->appArguments, context, steps);
  // Phones clean the copies of their pickers at each start; no shared items arrive there
  // through this system.
  if (appStart && checkPlatform({TargetPlatform::Android, TargetPlatform::IOS})) {
    dispatchClearCache(context->plugins);
  }
}

QCoro::Task<> handleAppStartArguments(QStringList arguments, std::shared_ptr<AppContext> context,
                                      std::shared_ptr<StartUpSteps> steps) {
  if (!context->sendSelection) co_return;
  // A named action: GCC 12 destroys a temporary inside a co_await expression twice.
  LoadSelectionFromArgsAction action{std::move(arguments)};
  const bool added = co_await action.reduce(context->sendSelection);
  if (added) steps->changeToSendTab(context);
}

void showInitErrorApp(QWidget* window, CaughtError error) {
  initLog().severe(QStringLiteral("Error during init"), error.error, error.stackTrace);
  auto* errorApp = new ErrorApp(error.error, error.stackTrace);
  if (!window) {
    errorApp->setAttribute(Qt::WA_DeleteOnClose);
    errorApp->show();
    return;
  }
  window->setWindowTitle(ErrorApp::windowTitleText());
  setView(window, errorApp);
  window->show();
  window->raise();
}

}  // namespace bryndle
