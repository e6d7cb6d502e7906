/*
 * Runs LoadSelectionFromArgsAction on argument lists and compares what reaches the selection with
 * what was expected. The fixture makes a temporary folder with one file and one subfolder, and
 * catches log output. run() hands the action a recording selection, waits for its task and returns
 * whether anything counted as added. The tests then read the recorded calls, whose order shows the
 * order of the arguments.
 */
#include "provider/load_selection_from_args_action.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "common/util/logger.h"
#include "common/util/traced_error.h"

namespace bryndle {
namespace {

// Records every call; a path listed in `unreadable` fails like a file that cannot be read.
class RecordingSelection : public SendItemSelection {
 public:
  void addMessage(QString text) override { calls << QStringLiteral("message:") + text; }
  QCoro::Task<> addFiles(std::vector<QString> paths, CrossFileConverterKind converter) override {
    QStringList names;
    for (const auto& path : paths) {
      // Thrown before anything is recorded, so a failed call leaves no entry in calls.
      if (unreadable.contains(path)) throw TracedError(QStringLiteral("cannot read file"));
      names << path;
    }
    // The prefix keeps the converter visible: files named as plain arguments are expected under
    // "file:", attachments of shared items under "shared:".
    calls << (converter == CrossFileConverterKind::file ? QStringLiteral("file:")
                                                        : QStringLiteral("shared:")) +
                 names.join(u'|');
    co_return;
  }
  QCoro::Task<> addDirectory(QString path) override {
    calls << QStringLiteral("directory:") + path;
    co_return;
  }

  QStringList calls;
  QStringList unreadable;
};

QStringList gPrinted;
// A free function has no object to store lines in, so they go to a global list that SetUp empties
// before each test.
void capture(const QString& text) { gPrinted << text; }

class LoadSelectionFromArgsActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QFile file(path(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("photos")));
    gPrinted.clear();
    setLogSink(&capture);
  }
  // The sink outlives the fixture, so without this capture would go on collecting lines during
  // later tests.
  void TearDown() override { setLogSink(nullptr); }

  QString path(const QString& name) const { return dir_.filePath(name); }

  bool run(QStringList arguments) {
    // waitFor returns only when the task has ended. The temporary action lives until the end of
    // this whole expression, so it outlives the coroutine that runs on it.
    return QCoro::waitFor(LoadSelectionFromArgsAction{std::move(arguments)}.reduce(selection_));
  }
  QStringList calls() const { return selection_->calls; }

  QTemporaryDir dir_;
  std::shared_ptr<RecordingSelection> selection_ = std::make_shared<RecordingSelection>();
};

TEST_F(LoadSelectionFromArgsActionTest, ExistingFilesAndFoldersAreAddedInArgumentOrder) {
  EXPECT_TRUE(run({QStringLiteral("-v"), path(QStringLiteral("photos")) + QLatin1Char('/'),
                   QStringLiteral("--unknown-option"), path(QStringLiteral("missing.png")),
                   path(QStringLiteral("a.txt"))}));
  // The trailing slash of the folder is gone, and the unknown option and the missing path left
  // neither a call nor a log line.
  EXPECT_EQ(calls(), (QStringList{QStringLiteral("directory:") + path(QStringLiteral("photos")),
                                  QStringLiteral("file:") + path(QStringLiteral("a.txt"))}));
  EXPECT_TRUE(gPrinted.isEmpty());
}

TEST_F(LoadSelectionFromArgsActionTest, RelativePathsAreTakenAgainstTheCurrentFolder) {
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  const bool added = run({QStringLiteral("a.txt"), QStringLiteral("./photos/../photos")});
  // The current folder belongs to the whole process, so it is put back before the checks.
  QDir::setCurrent(previous);
  EXPECT_TRUE(added);
  EXPECT_EQ(calls(), (QStringList{QStringLiteral("file:") + path(QStringLiteral("a.txt")),
                                  QStringLiteral("directory:") + path(QStringLiteral("photos"))}));
}

TEST_F(LoadSelectionFromArgsActionTest, OptionsAndMissingPathsAddNothing) {
  // The last path lies under a regular file, so it cannot exist; it counts as missing, not as an
  // error.
  EXPECT_FALSE(run({QStringLiteral("-v"), QStringLiteral("--hidden"), path(QStringLiteral("nope")),
                    path(QStringLiteral("a.txt/under-a-file"))}));
  EXPECT_TRUE(calls().isEmpty());
  // Without a text behind it --share adds nothing, not even an empty list of attachments.
  EXPECT_FALSE(run({QStringLiteral("--share")}));
  EXPECT_TRUE(calls().isEmpty());
}

TEST_F(LoadSelectionFromArgsActionTest, AnEmptyArgumentNeverOffersTheCurrentFolder) {
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  // Resolved against the current folder, an empty path would name that folder, which exists. A
  // missing check would therefore show up as a "directory:" entry.
  const bool added = run({QString(), QStringLiteral("a.txt"), QString()});
  QDir::setCurrent(previous);
  EXPECT_TRUE(added);
  EXPECT_EQ(calls(), QStringList{QStringLiteral("file:") + path(QStringLiteral("a.txt"))});
}

TEST_F(LoadSelectionFromArgsActionTest, SharedItemsAddTheMessageAndTheAttachments) {
  EXPECT_TRUE(
      run({QStringLiteral("--share"),
           QStringLiteral(R"({"content": " hi ", "attachments": [)"
                          R"({"path": "/x/a.png", "type": 3}, {"path": "/x/b", "type": 0}]})")}));
  // Both attachments arrive in one addFiles call in JSON order, and the content keeps its outer
  // blanks.
  EXPECT_EQ(calls(),
            (QStringList{QStringLiteral("message: hi "), QStringLiteral("shared:/x/a.png|/x/b")}));
}

TEST_F(LoadSelectionFromArgsActionTest, BlankSharedContentAddsNoMessageButCountsAsAdded) {
  EXPECT_TRUE(run({QStringLiteral("--share"), QStringLiteral(R"({"content": " \t\n "})")}));
  // addFiles is called even with no attachments, which records the bare prefix.
  EXPECT_EQ(calls(), (QStringList{QStringLiteral("shared:")}));
}

TEST_F(LoadSelectionFromArgsActionTest, BadInputStopsReadingKeepsWhatCameBeforeAndWarns) {
  struct Case {
    const char* name;
    QStringList tail;
  };
  // A name of 300 characters exceeds the 255 bytes that common file systems allow, so the lookup
  // fails with an error instead of a plain "not there".
  const std::array cases{
      Case{"share text that is not JSON", {QStringLiteral("--share"), QStringLiteral("{oops")}},
      Case{"attachment of a wrong kind",
           {QStringLiteral("--share"),
            QStringLiteral(R"({"attachments": [{"path": 5, "type": 1}]})")}},
      Case{"path whose existence cannot be told", {QString(300, u'x')}},
      Case{"path with a NUL character",
           {QStringLiteral("a.txt") + QChar(u'\0') + QStringLiteral("x")}},
      Case{"file the selection cannot read", {path(QStringLiteral("a.txt"))}},
  };
  // This holds for all rounds, but only the last case names the file.
  selection_->unreadable << path(QStringLiteral("a.txt"));
  for (const auto& c : cases) {
    selection_->calls.clear();
    gPrinted.clear();
    QStringList arguments{path(QStringLiteral("photos"))};
    // The same folder stands before and after the bad argument. A single "directory:" entry then
    // proves both that the first was kept and that the second was not reached.
    arguments << c.tail << path(QStringLiteral("photos"));
    EXPECT_TRUE(run(arguments)) << c.name;
    EXPECT_EQ(calls(), QStringList{QStringLiteral("directory:") + path(QStringLiteral("photos"))})
        << c.name;
    ASSERT_EQ(gPrinted.size(), 1) << c.name;
    EXPECT_TRUE(gPrinted[0].contains(
        QStringLiteral("[WARNING] [Init] Reading the start arguments stopped")))
        << gPrinted[0].toStdString();
  }
}

}  // namespace
}  // namespace bryndle
