#include "config/init.h"

#include "common/util/allocator_tuning.h"

#include <QCoreApplication>
#include <QMainWindow>

#include <optional>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "config/app_arguments.h"
#include "config/app_version.h"
#include "config/desktop_start_up_steps.h"
#include "config/error_app.h"
#include "config/first_frame.h"
#include "config/load_selection_from_args_action.h"
#include "util/native/termination_signals.h"
#include "util/platform.h"

namespace bryndle {
namespace {

Logger initLog() { return Logger(logger_names::init); }

// Keeps the application context alive for as long as the window it runs in.
class ContextHolder : public QObject {
 public:
  ContextHolder(std::shared_ptr<AppContext> context, QObject* parent)
      : QObject(parent), context_(std::move(context)) {}

 private:
  std::shared_ptr<AppContext> context_;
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
                     std::shared_ptr<StartUpSteps> steps) {
  std::shared_ptr<AppContext> context;
  std::optional<CaughtError> failure;
  try {
    context = co_await preInit(arguments, steps);
  } catch (...) {
    failure = describeCurrentException();
  }
  if (failure) {
    showInitErrorApp(window, *failure);
    co_return;
  }
  if (!context) co_return;

  QObject* owner = window ? static_cast<QObject*>(window.data()) : QCoreApplication::instance();
  new ContextHolder(context, owner);
  if (!window) co_return;
  // The home screen takes this place once the screens exist.
  auto* home = new QWidget;
  home->setObjectName(QStringLiteral("home"));
  setView(window, home);
  steps->windowReady();
  runAfterFirstFrame(home, [home = QPointer<QWidget>(home), context, steps] {
    runPostInit(home, context, true, steps);
  });
}

}  // namespace

int main(engine::EngineHost& host) {
  // A stop from the system ends the program the orderly way, as its own exit does.
  new TerminationSignals({}, QCoreApplication::instance());
  return main(host, std::make_shared<DesktopStartUpSteps>(host.window));
}

int main(engine::EngineHost& host, std::shared_ptr<StartUpSteps> steps) {
  // A task that is not awaited keeps running on the event loop and frees itself at its end.
  runApp(host.arguments, QPointer<QWidget>(host.window), std::move(steps));
  return 0;
}

QCoro::Task<std::shared_ptr<AppContext>> preInit(QStringList arguments,
                                                 std::shared_ptr<StartUpSteps> steps) {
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

  try {
    steps->startMulticastListener(context);
  } catch (...) {
    logger.warning(QStringLiteral("Starting multicast listener failed"), currentExceptionText());
  }
  steps->setUpSignalingConnections(context);

  if (appStart) co_await handleAppStartArguments(context->appArguments, context, steps);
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
