/*
 * Drives preInit, postInit and main with steps that record their names, and compares the record
 * with the expected order. preInit gives a context, or null once a running copy has taken the
 * arguments; postInit then works on that context and a home page. Flags on the steps make one fail
 * or change its answer. Tests that look at postInit alone clear the record after preInit. The
 * tests of main use a real window and run the event loop, because the work after the first frame
 * is still to come when main returns.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "common/util/logger.h"
#include "config/error_app.h"
#include "config/init.h"
#include "pages/home_page.h"
#include "provider/persistence_service.h"
#include "support/event_loop.h"
#include "util/fake_data_protection.h"
#include "util/platform.h"

namespace bryndle {
namespace {

// This type is known only here, so start-up code can reach its text and stack only through
// TracedError.
class SettingsUnreadable : public TracedError {
 public:
  using TracedError::TracedError;
};

// Every step records its name; the flags make steps answer or fail as a test needs.
class RecordingSteps : public StartUpSteps {
 public:
  explicit RecordingSteps(QWidget* window = nullptr) : StartUpSteps(window) {}

  QCoro::Task<> loadNativeLibraries() override { co_return record("loadNativeLibraries"); }
  QCoro::Task<bool> readAccentColors() override {
    record("readAccentColors");
    co_return accentColors;
  }
  QCoro::Task<OpenedSettings> openSettingsStore(bool dynamicColorsAvailable) override {
    // The answer of readAccentColors arrives here as the argument, and the longer name lets a test
    // see that it was passed on.
    record(dynamicColorsAvailable ? "openSettingsStore(colours)" : "openSettingsStore");
    // The name is recorded before the throw, so a failed step still appears in calls. The other
    // failing steps keep the same order.
    if (settingsFail) throw SettingsUnreadable(QStringLiteral("settings.json is not JSON"));
    co_return settings;
  }
  QCoro::Task<> createSendToEntry() override { co_return record("createSendToEntry"); }
  QCoro::Task<> initTexts() override { co_return record("initTexts"); }
  QCoro::Task<bool> handOverToRunningCopy(QStringList arguments) override {
    record("handOverToRunningCopy");
    handedOver = arguments;
    co_return runningCopy;
  }
  // Recording is all that happens here, so the process goes on and the test can see what preInit
  // returns.
  void exitAfterHandOver() override { record("exitAfterHandOver"); }
  QCoro::Task<> setUpTray() override {
    record("setUpTray");
    if (trayFails) throw TracedError(QStringLiteral("no tray here"));
    co_return;
  }
  QCoro::Task<> initWindowDimensions() override { co_return record("initWindowDimensions"); }
  void registerWindowReady(bool hidden) override {
    record(hidden ? "registerWindowReady(hidden)" : "registerWindowReady");
    // The base version runs as well, because the tests of main check whether a real window is
    // visible. windowReady does the same.
    StartUpSteps::registerWindowReady(hidden);
  }
  QCoro::Task<> buildStateContainer(std::shared_ptr<AppContext> context) override {
    record("buildStateContainer");
    context->sendSelection = selection;
    // The service is moved out, so it reaches the first context built with these steps; a later
    // one would get null. The selection is shared instead, and the test keeps its own hold on it.
    context->persistence = std::move(persistence);
    co_return;
  }
  QCoro::Task<> setUpWorkers(std::shared_ptr<AppContext>) override {
    co_return record("setUpWorkers");
  }
  void windowReady() override {
    record("windowReady");
    StartUpSteps::windowReady();
  }
  QCoro::Task<> startServerFromSettings(std::shared_ptr<AppContext>) override {
    record("startServerFromSettings");
    // In a coroutine the exception is kept in the task and comes out where the task is awaited.
    if (serverFails) throw TracedError(QStringLiteral("port 47258 in use"));
    co_return;
  }
  void startMulticastListener(std::shared_ptr<AppContext>) override {
    record("startMulticastListener");
    // This step is no coroutine, so its exception leaves the call itself and the caller has
    // nothing to await.
    if (multicastFails) throw TracedError(QStringLiteral("no multicast"));
  }
  void setUpSignalingConnections(std::shared_ptr<AppContext>) override {
    record("setUpSignalingConnections");
  }
  void showSnackbar(QPointer<QWidget>, QString text) override {
    // The text is part of the entry, so one comparison covers both the message and its place in
    // the order.
    calls << QStringLiteral("showSnackbar:") + text;
  }
  void showNotice(QPointer<QWidget>, QString text) override {
    calls << QStringLiteral("showNotice:") + text;
  }
  void changeToSendTab(std::shared_ptr<AppContext>) override { record("changeToSendTab"); }

  void record(const char* name) { calls << QString::fromLatin1(name); }

  QStringList calls;
  QStringList handedOver;
  bool accentColors = false;
  OpenedSettings settings;
  bool settingsFail = false;
  bool runningCopy = false;
  bool trayFails = false;
  bool serverFails = false;
  bool multicastFails = false;
  std::shared_ptr<SendItemSelection> selection;
  std::unique_ptr<PersistenceService> persistence;
};

class CountingSelection : public SendItemSelection {
 public:
  void addMessage(QString) override { ++added; }
  QCoro::Task<> addFiles(std::vector<QString> paths, CrossFileConverterKind) override {
    // Files count by the length of the list, while a message or a folder counts as one.
    added += static_cast<int>(paths.size());
    co_return;
  }
  QCoro::Task<> addDirectory(QString) override {
    ++added;
    co_return;
  }
  int added = 0;
};

QStringList gStartUpPrinted;
void captureStartUp(const QString& text) { gStartUpPrinted << text; }

class StartUpSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gStartUpPrinted.clear();
    setLogSink(&captureStartUp);
  }
  void TearDown() override {
    setLogSink(nullptr);
    // A start with -v raises the root log level for the whole process. Without this reset later
    // tests would get fine lines that they expect to be absent.
    initLogger(LogLevel::Info);
  }

  std::shared_ptr<AppContext> preInitWith(QStringList arguments) {
    return QCoro::waitFor(preInit(std::move(arguments), steps_));
  }
  bool printed(const QString& part) const {
    // One entry must contain the whole part; text spread over two entries is not found.
    for (const auto& line : gStartUpPrinted) {
      if (line.contains(part)) return true;
    }
    return false;
  }

  std::shared_ptr<RecordingSteps> steps_ = std::make_shared<RecordingSteps>();
};

TEST_F(StartUpSequenceTest, PreInitRunsItsStepsInOrderAndBuildsTheContext) {
  const QStringList arguments{QStringLiteral("/tmp/a.txt")};
  const auto context = preInitWith(arguments);
  ASSERT_TRUE(context);
  // The complete list is compared, so a step that is added, lost or moved makes the test fail.
  EXPECT_EQ(
      steps_->calls,
      (QStringList{QStringLiteral("loadNativeLibraries"), QStringLiteral("readAccentColors"),
                   QStringLiteral("openSettingsStore"), QStringLiteral("initTexts"),
                   QStringLiteral("handOverToRunningCopy"), QStringLiteral("setUpTray"),
                   QStringLiteral("initWindowDimensions"), QStringLiteral("registerWindowReady"),
                   QStringLiteral("buildStateContainer"), QStringLiteral("setUpWorkers")}));
  EXPECT_EQ(steps_->handedOver, arguments);
  EXPECT_EQ(context->appArguments, arguments);
  EXPECT_FALSE(context->sleep.state());
  EXPECT_TRUE(context->httpLogs.state().empty());
  EXPECT_TRUE(context->discoveryLogger.state().empty());
}

TEST_F(StartUpSequenceTest, FirstStartOutsidePortableModeAddsTheSendToEntry) {
  struct Case {
    bool firstStart;
    bool portable;
    bool entry;
  };
  for (const auto& c :
       {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    // Fresh steps begin with an empty record, so the positions checked below count from the start
    // of this round.
    steps_ = std::make_shared<RecordingSteps>();
    steps_->settings = {c.firstStart, c.portable};
    steps_->accentColors = true;
    ASSERT_TRUE(preInitWith({}));
    EXPECT_EQ(steps_->calls.contains(QStringLiteral("createSendToEntry")), c.entry);
    // Position 2 follows loadNativeLibraries at 0 and readAccentColors at 1. The entry, when
    // wanted, comes directly after the settings at 3, because the settings decide about it.
    EXPECT_EQ(steps_->calls.indexOf(QStringLiteral("openSettingsStore(colours)")), 2);
    if (c.entry) {
      EXPECT_EQ(steps_->calls.indexOf(QStringLiteral("createSendToEntry")), 3);
    }
  }
}

TEST_F(StartUpSequenceTest, ASuccessfulHandOverEndsStartUpBeforeAnyWindowWork) {
  steps_->runningCopy = true;
  EXPECT_FALSE(preInitWith({QStringLiteral("--hidden")}));
  // mid(4) drops the four steps up to initTexts. Nothing may follow exitAfterHandOver, so tray,
  // window, state and workers stay untouched in the second copy.
  EXPECT_EQ(steps_->calls.mid(4), (QStringList{QStringLiteral("handOverToRunningCopy"),
                                               QStringLiteral("exitAfterHandOver")}));
}

TEST_F(StartUpSequenceTest, HiddenStartsAsleepAndKeepsTheWindowInTheTray) {
  const auto context = preInitWith({QStringLiteral("--hidden")});
  ASSERT_TRUE(context);
  EXPECT_TRUE(context->sleep.state());
  EXPECT_TRUE(steps_->calls.contains(QStringLiteral("registerWindowReady(hidden)")));
}

TEST_F(StartUpSequenceTest, WithoutADesktopThereIsNoHandOverTrayOrHiddenWindow) {
  // The override is a local object, so it is bound to the scope of this test.
  const ScopedPlatformOverride android({TargetPlatform::Android, {}});
  const auto context = preInitWith({QStringLiteral("--hidden")});
  ASSERT_TRUE(context);
  // --hidden was given, yet the context starts awake: the option has an effect only on a desktop.
  EXPECT_FALSE(context->sleep.state());
  EXPECT_EQ(steps_->calls,
            (QStringList{QStringLiteral("loadNativeLibraries"), QStringLiteral("readAccentColors"),
                         QStringLiteral("openSettingsStore"), QStringLiteral("initTexts"),
                         QStringLiteral("buildStateContainer"), QStringLiteral("setUpWorkers")}));
}

TEST_F(StartUpSequenceTest, AFailedTraySetUpIsAWarningAndStartUpGoesOn) {
  steps_->trayFails = true;
  ASSERT_TRUE(preInitWith({}));
  EXPECT_TRUE(printed(QStringLiteral("[WARNING] [Init] Initializing tray failed: no tray here")));
  // The last step was still reached, so the failure stopped nothing after the tray.
  EXPECT_EQ(steps_->calls.back(), QStringLiteral("setUpWorkers"));
}

TEST_F(StartUpSequenceTest, VerboseLogsFineLinesAndTheDefaultDoesNot) {
  ASSERT_TRUE(preInitWith({}));
  EXPECT_TRUE(printed(QStringLiteral("   [INFO] [Init] Starting version")));
  EXPECT_FALSE(printed(QStringLiteral("[FINE]")));
  for (const char* option : {"-v", "--verbose"}) {
    // Lines of the earlier starts are removed, so the fine line found below must come from this
    // option.
    gStartUpPrinted.clear();
    ASSERT_TRUE(preInitWith({QString::fromLatin1(option)}));
    EXPECT_EQ(rootLogLevel(), LogLevel::All);
    EXPECT_TRUE(printed(QStringLiteral("   [FINE] [Init] ")));
  }
}

TEST_F(StartUpSequenceTest, PostInitStartsServerDiscoveryAndSignallingThenReadsTheArguments) {
  auto selection = std::make_shared<CountingSelection>();
  steps_->selection = selection;
  QTemporaryDir dir;
  // The temporary folder exists, so as an argument it counts as one item to send.
  const auto context = preInitWith({dir.path()});
  ASSERT_TRUE(context);
  // From here on the record holds only what postInit does.
  steps_->calls.clear();
  QWidget home;
  QCoro::waitFor(postInit(&home, context, true, steps_));
  // changeToSendTab comes last, since it depends on whether reading the arguments added anything.
  EXPECT_EQ(steps_->calls,
            (QStringList{
                QStringLiteral("startServerFromSettings"), QStringLiteral("startMulticastListener"),
                QStringLiteral("setUpSignalingConnections"), QStringLiteral("changeToSendTab")}));
  EXPECT_EQ(selection->added, 1);

  // A later home page starts the services again but leaves the arguments alone.
  steps_->calls.clear();
  QCoro::waitFor(postInit(&home, context, false, steps_));
  EXPECT_EQ(steps_->calls, (QStringList{QStringLiteral("startServerFromSettings"),
                                        QStringLiteral("startMulticastListener"),
                                        QStringLiteral("setUpSignalingConnections")}));
  EXPECT_EQ(selection->added, 1);
}

TEST_F(StartUpSequenceTest, NothingAddedKeepsTheHomeTab) {
  steps_->selection = std::make_shared<CountingSelection>();
  // Neither argument yields an item: one is an option and the other names a path that does not
  // exist.
  const auto context = preInitWith({QStringLiteral("-v"), QStringLiteral("/does/not/exist")});
  steps_->calls.clear();
  QWidget home;
  QCoro::waitFor(postInit(&home, context, true, steps_));
  EXPECT_FALSE(steps_->calls.contains(QStringLiteral("changeToSendTab")));
}

TEST_F(StartUpSequenceTest, PostInitFailuresAreShownOrLoggedAndTheRestStillRuns) {
  steps_->serverFails = true;
  steps_->multicastFails = true;
  const auto context = preInitWith({});
  steps_->calls.clear();
  auto home = std::make_unique<QWidget>();
  QCoro::waitFor(postInit(home.get(), context, true, steps_));
  // The server failure is shown before the next step starts, while the multicast failure appears
  // only in the log. Signalling is set up in spite of both.
  EXPECT_EQ(steps_->calls, (QStringList{QStringLiteral("startServerFromSettings"),
                                        QStringLiteral("showSnackbar:port 47258 in use"),
                                        QStringLiteral("startMulticastListener"),
                                        QStringLiteral("setUpSignalingConnections")}));
  EXPECT_TRUE(printed(QStringLiteral("[WARNING] [Init] Starting multicast listener failed")));

  // No snackbar once the home page is gone.
  steps_->calls.clear();
  // A QPointer becomes null when its widget is deleted, so postInit can tell that the page is
  // gone; a raw pointer would dangle after the reset below.
  QPointer<QWidget> gone = home.get();
  home.reset();
  // serverFails is still set, so this run has an error to report but no page to show it on.
  QCoro::waitFor(postInit(gone, context, false, steps_));
  EXPECT_FALSE(steps_->calls.contains(QStringLiteral("showSnackbar:port 47258 in use")));
}

// A settings file that had to be moved aside is told on the first home page only, after a
// failed server start in the same snackbar.
TEST_F(StartUpSequenceTest, WhatTheStartSetAsideIsShownOnceOnTheFirstHomePage) {
  QTemporaryDir dir;
  PersistenceOptions options;
  // Both folders lie in the temporary directory, which keeps the real service away from the user's
  // own settings.
  options.locations.appDataFolder = dir.path() + QStringLiteral("/config");
  options.locations.executableFolder = dir.path() + QStringLiteral("/program");
  options.platform = {TargetPlatform::Linux, QStringLiteral("x11")};
  options.protection = std::make_shared<test::FakeDataProtection>();
  options.generateAlias = [] { return QStringLiteral("Linux-1234"); };
  // Short fixed texts are enough, as the test does not read the security context back.
  options.generateSecurityContext = [] {
    return StoredSecurityContext{QStringLiteral("k"), QStringLiteral("p"), QStringLiteral("c"),
                                 QStringLiteral("H")};
  };
  // QFile creates the file but not its folders, so these must exist first.
  QDir().mkpath(QFileInfo(options.locations.normalFile()).absolutePath());
  {
    // The inner block closes the file, which writes its content out before initialize reads it.
    QFile file(options.locations.normalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The JSON breaks off inside a string, so it cannot be parsed.
    file.write("{\"bryndle.sk_alias\": \"Des");
  }
  // The service must be in the steps before preInit, because buildStateContainer moves it into the
  // context.
  steps_->persistence = PersistenceService::initialize(options);
  steps_->serverFails = true;
  const auto context = preInitWith({});
  ASSERT_TRUE(context && context->persistence);
  ASSERT_EQ(context->persistence->startNotices().size(), 1);
  const QString notice = context->persistence->startNotices()[0];
  // The damaged file is kept under its old name with a ".corrupt-" ending, and the notice tells
  // the user where.
  EXPECT_TRUE(notice.contains(options.locations.normalFile() + QStringLiteral(".corrupt-")));

  steps_->calls.clear();
  QWidget home;
  QCoro::waitFor(postInit(&home, context, true, steps_));
  // Both texts share one notice: the server error, an empty line, then the notice from the start.
  EXPECT_TRUE(steps_->calls.contains(QStringLiteral("showNotice:port 47258 in use\n\n") + notice));
  steps_->calls.clear();
  QCoro::waitFor(postInit(&home, context, false, steps_));
  // The search goes by prefix, so a notice with any text at all would be found, even though the
  // server fails again.
  for (const QString& call : steps_->calls)
    EXPECT_FALSE(call.startsWith(QStringLiteral("showNotice")));
}

TEST_F(StartUpSequenceTest, MainShowsTheHomeViewAndRunsPostInitAfterItsFirstFrame) {
  QMainWindow window;
  auto steps = std::make_shared<RecordingSteps>(&window);
  engine::EngineHost host{{}, &window, nullptr};
  EXPECT_EQ(main(host, steps), 0);
  // main has already returned, so events are processed until the last service step has run.
  ASSERT_TRUE(test::processEventsUntil(
      [&] { return steps->calls.contains(QStringLiteral("setUpSignalingConnections")); }));
  EXPECT_TRUE(window.isVisible());
  ASSERT_NE(window.centralWidget(), nullptr);
  EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("skiffraApp"));
  // The first home page, with the app-start flag, is the stack's only page.
  auto* home = window.centralWidget()->findChild<HomePage*>(QStringLiteral("homePage"));
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(home->appStart());
  EXPECT_TRUE(home->isVisible());
  const auto ready = steps->calls.indexOf(QStringLiteral("windowReady"));
  // Both distances are exactly one: the window is made ready directly after the workers, and the
  // server starts directly after that.
  EXPECT_EQ(ready, steps->calls.indexOf(QStringLiteral("setUpWorkers")) + 1);
  EXPECT_EQ(steps->calls.indexOf(QStringLiteral("startServerFromSettings")), ready + 1);
}

TEST_F(StartUpSequenceTest, MainKeepsAHiddenWindowHiddenAndStillRunsPostInit) {
  QMainWindow window;
  auto steps = std::make_shared<RecordingSteps>(&window);
  engine::EngineHost host{{QStringLiteral("--hidden")}, &window, nullptr};
  main(host, steps);
  ASSERT_TRUE(test::processEventsUntil(
      [&] { return steps->calls.contains(QStringLiteral("setUpSignalingConnections")); }));
  // The steps after the start were recorded all the same, so they do not depend on a visible
  // window.
  EXPECT_FALSE(window.isVisible());
}

TEST_F(StartUpSequenceTest, AnErrorInPreInitReplacesTheApplicationByTheErrorScreen) {
  QMainWindow window;
  auto steps = std::make_shared<RecordingSteps>(&window);
  steps->settingsFail = true;
  engine::EngineHost host{{QStringLiteral("--hidden")}, &window, nullptr};
  EXPECT_EQ(main(host, steps), 0);

  // qobject_cast gives null for any other widget, so this shows that the error screen has taken
  // the central place.
  auto* errorApp = qobject_cast<ErrorApp*>(window.centralWidget());
  ASSERT_NE(errorApp, nullptr);
  EXPECT_TRUE(window.isVisible());  // even when started hidden
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Skiffra: Error"));
  // The settings step failed, so neither the step after it nor the work after the first frame may
  // appear.
  EXPECT_FALSE(steps->calls.contains(QStringLiteral("initTexts")));
  EXPECT_FALSE(steps->calls.contains(QStringLiteral("startServerFromSettings")));
  // This must be checked before events are processed, because the first frame puts the version in
  // front of the text.
  EXPECT_TRUE(errorApp->text().startsWith(QStringLiteral("Error: settings.json is not JSON\n\n")));

  // After its first frame the version and build number come first.
  ASSERT_TRUE(test::processEventsUntil(
      [&] { return errorApp->text().startsWith(QStringLiteral("Skiffra ")); }));
  const QString expectedHead =
      QStringLiteral("Skiffra 1.0.0 (1)\n\nError: settings.json is not JSON\n\n");
  EXPECT_TRUE(errorApp->text().startsWith(expectedHead)) << errorApp->text().toStdString();
  EXPECT_TRUE(errorApp->text().contains(QStringLiteral("openSettingsStore")))
      << "stack trace of the throwing step";
  auto* field = errorApp->findChild<QPlainTextEdit*>();
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->isReadOnly());

  // The entry reaches the sink as one text with its line breaks, which is why a part that spans
  // lines can match.
  EXPECT_TRUE(
      printed(QStringLiteral(" [SEVERE] [Init] Error during init\nsettings.json is not JSON\n")));
}

}  // namespace
}  // namespace bryndle
