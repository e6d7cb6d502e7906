/*
 * Starts an engine on a temporary program folder whose application library is a recording entry,
 * and checks when that entry is called and what it is handed. The record lives inside the library,
 * so a test gets at it through recorded() after start() and then turns the event loop by hand. The
 * failing start needs no loop: the library is removed first and start() itself has to report it.
 */
#include "engine/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/plugin_registry.h"
#include "engine/recorded_entry.h"

namespace bryndle::engine {
namespace {

using test::RecordedEntry;

// A program folder whose data/app.so is the recording entry.
class EngineTest : public testing::Test {
 protected:
  // QFile::copy neither creates folders nor overwrites, so data comes first. GoogleTest builds a
  // new fixture for each test, which gives each one its own empty folder.
  void SetUp() override {
    ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("data")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRYNDLE_RECORDING_APP_ENTRY), appLibrary()));
  }

  QString appLibrary() const { return folder_.filePath(QStringLiteral("data/app.so")); }

  // Opens the library by the path it has in the program folder. The QLibrary going out of scope
  // does not unload it, so the pointer stays usable. Null when the library cannot be loaded or
  // lacks the accessor.
  RecordedEntry* recorded() {
    QLibrary library(appLibrary());
    using Accessor = RecordedEntry* (*)();
    const auto accessor =
        reinterpret_cast<Accessor>(library.resolve("bryndle_test_recorded_entry"));
    return accessor ? accessor() : nullptr;
  }

  // Runs the event loop until the entry was called, at most a bounded number of turns.
  void runUntilEntered(RecordedEntry* entry) {
    // The bound turns an entry that is not called into a failed check in the test instead of a
    // hang.
    for (int turn = 0; turn < 100 && entry->calls == 0; ++turn) QCoreApplication::processEvents();
  }

  QTemporaryDir folder_;
};

TEST_F(EngineTest, StartsTheEntryOnceTheLoopRunsWithThePluginsAndTheViewInPlace) {
  QMainWindow window;
  QObject frame, tray;
  PluginRegistry plugins;
  plugins.registerPlugin(QStringLiteral("windowFrame"), &frame);
  plugins.registerPlugin(QStringLiteral("tray"), &tray);
  const QStringList arguments{QStringLiteral("a.txt"), QStringLiteral("K\u00f6ln \U0001F600.txt"),
                              QStringLiteral("--share"), QStringLiteral(R"({"content":"x"})")};

  Engine engine(&window, &plugins);
  ASSERT_TRUE(engine.start(folder_.path(), arguments)) << qPrintable(engine.errorString());
  RecordedEntry* entry = recorded();
  ASSERT_NE(entry, nullptr);
  *entry = RecordedEntry{};
  EXPECT_EQ(entry->calls, 0) << "the entry ran before the runner could register anything";

  runUntilEntered(entry);
  ASSERT_EQ(entry->calls, 1);
  EXPECT_EQ(entry->arguments, arguments);
  EXPECT_EQ(entry->window, &window);
  EXPECT_TRUE(entry->viewAttached);
  // A list of pairs, not a map: the order of registration is compared too.
  const std::vector<std::pair<QString, QObject*>> expected{{QStringLiteral("windowFrame"), &frame},
                                                           {QStringLiteral("tray"), &tray}};
  EXPECT_EQ(entry->plugins, expected);
}

TEST_F(EngineTest, AnEngineReleasedBeforeTheLoopRunsNeverCallsTheEntry) {
  QMainWindow window;
  RecordedEntry* entry = nullptr;
  {
    Engine engine(&window, nullptr);
    ASSERT_TRUE(engine.start(folder_.path(), {}));
    entry = recorded();
    ASSERT_NE(entry, nullptr);
    *entry = RecordedEntry{};
  }
  // The engine is gone by here; these turns give a call still queued the chance to arrive.
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(entry->calls, 0);
}

TEST_F(EngineTest, AMissingApplicationLibraryFailsTheStart) {
  ASSERT_TRUE(QFile::remove(appLibrary()));
  QMainWindow window;
  Engine engine(&window, nullptr);
  EXPECT_FALSE(engine.start(folder_.path(), {}));
  EXPECT_FALSE(engine.errorString().isEmpty());
}

}  // namespace
}  // namespace bryndle::engine
