/*
 * Saves files into a temporary destination and checks what stands in it before, during and after
 * each save. A test starts a SavingFile on a FileSaver, writes its data, usually waits until the
 * saver has the file open, interferes or looks at the folder, and then runs finish(), whose
 * exception is collected rather than thrown. The naming decides what may be seen meanwhile:
 * namedOnly shows one temporary name, unnamedFirst none. Waiting before interfering matters,
 * because the tests are about files already under way.
 */
#include "util/native/file_saver.h"

#include "file_saver/safe_save_fixture.h"
#include "file_saver/saver_test_support.h"
#include "util/native/file_name_rules.h"
#include "util/native/file_writer.h"
#include "util/native/saving_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

// Received files stand under their final names only when whole: they are written without a
// name, or under a temporary name of ours where that cannot be, and named without replacing
// anything.
namespace bryndle {
namespace {

using test::contentOf;
using test::errorText;
using test::everyNaming;
using test::makeFile;
using test::Naming;
using test::namingName;
using test::noise;
using test::runTask;
using test::SafeSaveTest;
using test::writeAll;

// What the writers of one test saw, on the saver's thread or the test's own.
struct Watch {
  // The writers may run on the saver's thread while the test sets or reads these fields, so both
  // sides take this lock.
  std::mutex mutex;
  QString finalPath;  // the name nothing may stand under before the file is whole
  // No file has size -1, so a move cannot count as one of a whole file until the test sets the
  // real size.
  qint64 expectedSize = -1;
  // When empty, the modification time is not looked at and the size alone decides.
  std::optional<QDateTime> expectedModified;
  QStringList temporaryPaths;
  int sightingsBeforeWhole = 0;
  int moves = 0;
  // The moves at which the file already had the expected size and time. Equal to moves when no
  // unfinished file was ever moved.
  int movesOfWholeFiles = 0;
};

// The real writer, looking at the final name whenever it writes and at its own file when it is
// moved.
class WatchingWriter : public LocalFileWriter {
 public:
  WatchingWriter(std::shared_ptr<Watch> watch, Naming naming)
      : LocalFileWriter(naming), watch_(std::move(watch)) {}

  // Notes the path before the real creation, so an attempt that fails is listed as well. An
  // unnamed file is also given a temporary path here, which is why the test finds one path under
  // either naming.
  CreateResult createNew(const QString& path) override {
    const std::lock_guard lock(watch_->mutex);
    watch_->temporaryPaths.append(path);
    temporary_ = path;
    if (QFileInfo::exists(watch_->finalPath)) ++watch_->sightingsBeforeWhole;
    return LocalFileWriter::createNew(path);
  }
  bool write(const QByteArray& data) override {
    {
      // The lock covers only the look at the final name and is released before the real write, so
      // the disk does not hold up whoever else needs the record.
      const std::lock_guard lock(watch_->mutex);
      if (QFileInfo::exists(watch_->finalPath)) ++watch_->sightingsBeforeWhole;
    }
    return LocalFileWriter::write(data);
  }
  // Looks at the file before the real move, so size and time must already be right at that point.
  // A time set only after the move would leave movesOfWholeFiles behind moves.
  CreateResult moveTo(const QString& path) override {
    {
      const std::lock_guard lock(watch_->mutex);
      if (QFileInfo::exists(watch_->finalPath)) ++watch_->sightingsBeforeWhole;
      ++watch_->moves;
      // A file without a name is looked at through its descriptor.
      struct stat own {};
      const QByteArray named = QFile::encodeName(temporary_);
      if (isUnnamed() ? ::fstat(descriptor(), &own) == 0 : ::stat(named.constData(), &own) == 0) {
        // Whole milliseconds, as QDateTime counts them; the division drops the rest. The time used
        // below, 2021-06-07 08:09:10 UTC, is 1623053350 seconds and becomes 1623053350000.
        const qint64 modifiedMs = qint64(own.st_mtim.tv_sec) * 1000 + own.st_mtim.tv_nsec / 1000000;
        const bool timed = !watch_->expectedModified ||
                           modifiedMs == watch_->expectedModified->toMSecsSinceEpoch();
        if (own.st_size == watch_->expectedSize && timed) ++watch_->movesOfWholeFiles;
      }
    }
    return LocalFileWriter::moveTo(path);
  }

 private:
  // Shared with the test, so the record outlives whichever of the two goes first.
  std::shared_ptr<Watch> watch_;
  // Kept from createNew because moveTo is told only the new path, and a named file has to be
  // looked at under its old one.
  QString temporary_;
};

struct WholeCase {
  const char* what;
  qsizetype size;
  bool savedHere;  // a small file of a known local destination, saved in its finish
  Naming naming;
};

// GoogleTest finds this by argument lookup and prints the case by its name instead of its raw
// bytes.
void PrintTo(const WholeCase& value, std::ostream* out) { *out << value.what; }

class WholeBeforeVisibleTest : public SafeSaveTest,
                               public testing::WithParamInterface<WholeCase> {};

TEST_P(WholeBeforeVisibleTest, NothingStandsUnderTheFinalNameUntilTheFileIsWholeAndTimed) {
  const auto watch = std::make_shared<Watch>();
  const Naming naming = GetParam().naming;
  FileSaver saver([watch, naming] { return std::make_unique<WatchingWriter>(watch, naming); },
                  [] { return qint64(0); });
  // A first save makes the destination known to the saver, which lets the small file be saved in
  // its finish. It is removed again because the folder must hold nothing but movie.mkv at the end.
  if (GetParam().savedHere) {
    ASSERT_FALSE(save(saver, QStringLiteral("first.bin"), QByteArrayLiteral("x")).isEmpty());
    ASSERT_TRUE(QFile::remove(at(QStringLiteral("first.bin"))));
  }
  const QDateTime modified(QDate(2021, 6, 7), QTime(8, 9, 10), Qt::UTC);
  const QByteArray data = noise(GetParam().size);
  {
    const std::lock_guard lock(watch->mutex);
    watch->finalPath = at(QStringLiteral("movie.mkv"));
    watch->expectedSize = data.size();
    watch->expectedModified = modified;
    // The first file went through the same record, so its path and its move are wiped before the
    // watched file starts.
    watch->temporaryPaths.clear();
    watch->sightingsBeforeWhole = watch->moves = watch->movesOfWholeFiles = 0;
  }
  std::unique_ptr<SavingFile> file = start(saver, QStringLiteral("movie.mkv"), modified);
  ASSERT_TRUE(writeAll(*file, data));
  if (!GetParam().savedHere) {
    // Under way, with at least the flushed part of it on the disk: only our temporary file.
    ASSERT_TRUE(waitUntilOpened(*file));
    EXPECT_EQ(file->path(), at(QStringLiteral("movie.mkv")));
    const QStringList temporary = temporaryNamesIn(destination());
    // The temporary file is the only entry, and its size shows that data has reached it. The
    // case's 25 MiB must therefore not be less than the flush interval.
    if (naming == Naming::namedOnly) {
      ASSERT_EQ(temporary.size(), 1);
      EXPECT_EQ(entries(), temporary);
      EXPECT_GE(QFileInfo(at(temporary.constFirst())).size(), FileSaver::kFlushIntervalBytes);
    } else {
      EXPECT_EQ(entries(), QStringList());  // nothing at all, also for a crash to leave
    }
  }
  std::exception_ptr error;
  runTask(file->finish(), &error);
  ASSERT_FALSE(error) << errorText(error).toStdString();

  EXPECT_EQ(entries(), QStringList{QStringLiteral("movie.mkv")});
  EXPECT_EQ(file->path(), at(QStringLiteral("movie.mkv")));
  EXPECT_EQ(contentOf(file->path()), data);
  EXPECT_EQ(QFileInfo(file->path()).lastModified().toUTC(), modified);
  const std::lock_guard lock(watch->mutex);
  EXPECT_EQ(watch->sightingsBeforeWhole, 0);
  // The name is free, so a single move is enough, and that one must have carried the whole file.
  EXPECT_EQ(watch->moves, 1);
  EXPECT_EQ(watch->movesOfWholeFiles, 1);
  ASSERT_EQ(watch->temporaryPaths.size(), 1);
  // The temporary path lies in the destination itself: a file can be renamed or linked only within
  // one file system.
  EXPECT_EQ(QFileInfo(watch->temporaryPaths.constFirst()).absolutePath(), destination());
  EXPECT_TRUE(isTemporaryFileName(QFileInfo(watch->temporaryPaths.constFirst()).fileName()));
}

INSTANTIATE_TEST_SUITE_P(
    SafeSaveTest, WholeBeforeVisibleTest,
    testing::Values(WholeCase{"SavedInItsFinish", 16 * 1024, true, Naming::namedOnly},
                    WholeCase{"OnTheSaversThread", 25 * 1024 * 1024, false, Naming::namedOnly},
                    WholeCase{"SavedInItsFinishUnnamed", 16 * 1024, true, Naming::unnamedFirst},
                    WholeCase{"OnTheSaversThreadUnnamed", 25 * 1024 * 1024, false,
                              Naming::unnamedFirst}),
    [](const auto& info) { return std::string(info.param.what); });

// Two files ask for the same name while neither stands on the disk under it. The cases vary where
// the second is saved and which of them finishes first.
struct UnderWayCase {
  const char* what;
  bool secondSavedHere;
  bool secondFinishesFirst;
};

void PrintTo(const UnderWayCase& value, std::ostream* out) { *out << value.what; }

class UnderWayNameTest : public SafeSaveTest, public testing::WithParamInterface<UnderWayCase> {};

TEST_P(UnderWayNameTest, AFileUnderWayHoldsItsNameForTheNext) {
  FileSaver saver;
  // Known as a local disk from now on: a small whole file is saved in its finish.
  ASSERT_FALSE(save(saver, QStringLiteral("known.bin"), QByteArrayLiteral("k")).isEmpty());
  const QByteArray firstData = noise(2 * FileSaver::kWriteBlockBytes);
  // Six bytes are saved in the finish, 3 MiB on the saver's thread.
  const QByteArray secondData =
      GetParam().secondSavedHere ? QByteArrayLiteral("second") : noise(3 * 1024 * 1024);
  std::unique_ptr<SavingFile> first = start(saver, QStringLiteral("a.txt"));
  ASSERT_TRUE(writeAll(*first, firstData));
  ASSERT_TRUE(waitUntilOpened(*first));
  std::unique_ptr<SavingFile> second = start(saver, QStringLiteral("a.txt"));
  ASSERT_TRUE(writeAll(*second, secondData));
  // With nothing on the disk under that name, the second file can learn that it is taken only from
  // the saver's own knowledge of the first.
  EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("a.txt"))));

  std::exception_ptr firstError;
  std::exception_ptr secondError;
  if (GetParam().secondFinishesFirst) {
    runTask(second->finish(), &secondError);
    runTask(first->finish(), &firstError);
  } else {
    runTask(first->finish(), &firstError);
    runTask(second->finish(), &secondError);
  }
  ASSERT_FALSE(firstError) << errorText(firstError).toStdString();
  ASSERT_FALSE(secondError) << errorText(secondError).toStdString();
  EXPECT_EQ(first->path(), at(QStringLiteral("a.txt")));
  // The same in either order: even when the second finishes first and a.txt is still absent, it
  // gets the number and leaves the plain name to the first.
  EXPECT_EQ(second->path(), at(QStringLiteral("a (2).txt")));
  EXPECT_EQ(contentOf(at(QStringLiteral("a.txt"))), firstData);
  EXPECT_EQ(contentOf(at(QStringLiteral("a (2).txt"))), secondData);
  // Sorted by name, where the blank in "a (2).txt" comes before the dot in "a.txt".
  EXPECT_EQ(entries(), (QStringList{QStringLiteral("a (2).txt"), QStringLiteral("a.txt"),
                                    QStringLiteral("known.bin")}));
  // A third one after both counts the names on the disk again.
  EXPECT_EQ(save(saver, QStringLiteral("a.txt"), QByteArrayLiteral("third")),
            at(QStringLiteral("a (3).txt")));
}

INSTANTIATE_TEST_SUITE_P(SafeSaveTest, UnderWayNameTest,
                         testing::Values(UnderWayCase{"BothOnTheSaversThread", false, false},
                                         UnderWayCase{"BothOnTheSaversThreadTheSecondDoneFirst",
                                                      false, true},
                                         UnderWayCase{"TheSecondSavedInItsFinish", true, true}),
                         [](const auto& info) { return std::string(info.param.what); });

struct TakenCase {
  const char* what;
  enum Kind { file, folder, danglingLink, linkToOutside } kind;
  // 1 takes report.pdf, 2 also "report (2).pdf", so that the file ends up as "report (3).pdf".
  int namesTaken;
  const char* savedAs;
  Naming naming = Naming::unnamedFirst;
};

void PrintTo(const TakenCase& value, std::ostream* out) { *out << value.what; }

class TakenMeanwhileTest : public SafeSaveTest, public testing::WithParamInterface<TakenCase> {};

TEST_P(TakenMeanwhileTest, ANameTakenDuringTheSaveGivesTheNextFreeOneAndKeepsWhatTookIt) {
  FileSaver saver(writers(GetParam().naming), [] { return qint64(0); });
  std::unique_ptr<SavingFile> file = start(saver, QStringLiteral("report.pdf"));
  // One full block and 100 bytes, so the data does not end on a block boundary.
  const QByteArray data = noise(FileSaver::kWriteBlockBytes + 100);
  ASSERT_TRUE(writeAll(*file, data));
  ASSERT_TRUE(waitUntilOpened(*file));
  const QString outside = root_.path() + QStringLiteral("/outside.pdf");
  // Taken only now, after the file was opened, so the clash comes up when the file is given its
  // name.
  QStringList taken{at(QStringLiteral("report.pdf"))};
  if (GetParam().namesTaken > 1) taken.append(at(QStringLiteral("report (2).pdf")));
  for (const QString& path : taken) {
    switch (GetParam().kind) {
      case TakenCase::file:
        ASSERT_TRUE(makeFile(path, "the user's"));
        break;
      case TakenCase::folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
      // QFileInfo::exists follows links and says false for this one, yet the name is taken. A
      // check built on it alone would see the name as free.
      case TakenCase::danglingLink:
        ASSERT_TRUE(QFile::link(root_.path() + QStringLiteral("/nothing"), path));
        break;
      case TakenCase::linkToOutside:
        // The target is shared by the links, so finding it already there is fine too.
        ASSERT_TRUE(makeFile(outside, "outside") || QFileInfo::exists(outside));
        ASSERT_TRUE(QFile::link(outside, path));
        break;
    }
  }
  std::exception_ptr error;
  runTask(file->finish(), &error);
  ASSERT_FALSE(error) << errorText(error).toStdString();

  EXPECT_EQ(file->path(), at(QString::fromLatin1(GetParam().savedAs)));
  EXPECT_EQ(file->fileName(), QString::fromLatin1(GetParam().savedAs));
  EXPECT_EQ(contentOf(file->path()), data);
  for (const QString& path : std::as_const(taken)) {
    const QFileInfo info(path);
    switch (GetParam().kind) {
      case TakenCase::file:
        EXPECT_EQ(contentOf(path), QByteArrayLiteral("the user's"));
        break;
      case TakenCase::folder:
        EXPECT_TRUE(info.isDir());
        // Still empty: the file was not moved into the folder that bears its name.
        EXPECT_TRUE(entries(path).isEmpty());
        break;
      case TakenCase::danglingLink:
      case TakenCase::linkToOutside:
        // Still a link. A rename over it would have left a regular file here.
        EXPECT_TRUE(info.isSymLink());
        break;
    }
  }
  // The link alone does not prove enough: writing through it would have kept it and changed the
  // file it points to.
  if (GetParam().kind == TakenCase::linkToOutside) {
    EXPECT_EQ(contentOf(outside), QByteArrayLiteral("outside"));
  }
  EXPECT_TRUE(temporaryNamesIn(destination()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    SafeSaveTest, TakenMeanwhileTest,
    testing::Values(
        TakenCase{"ByAFile", TakenCase::file, 1, "report (2).pdf"},
        TakenCase{"ByTwoFiles", TakenCase::file, 2, "report (3).pdf"},
        TakenCase{"ByAFolder", TakenCase::folder, 1, "report (2).pdf"},
        TakenCase{"ByADanglingLink", TakenCase::danglingLink, 1, "report (2).pdf"},
        TakenCase{"ByALinkToAFileOutside", TakenCase::linkToOutside, 1, "report (2).pdf"},
        TakenCase{"ByTwoFilesNamed", TakenCase::file, 2, "report (3).pdf", Naming::namedOnly},
        TakenCase{"ByADanglingLinkNamed", TakenCase::danglingLink, 1, "report (2).pdf",
                  Naming::namedOnly}),
    [](const auto& info) { return std::string(info.param.what); });

struct GivenUpCase {
  const char* what;
  const char* name;
  enum Way { aborted, dropped, folderReplacedByAFile } way;
  QStringList left;  // what stays in the destination
  // Named by default, since a temporary file with a name is the one that could be left lying
  // about. TakenCase defaults to the other naming.
  Naming naming = Naming::namedOnly;
};

void PrintTo(const GivenUpCase& value, std::ostream* out) { *out << value.what; }

class GivenUpTest : public SafeSaveTest, public testing::WithParamInterface<GivenUpCase> {};

TEST_P(GivenUpTest, AFileGivenUpOrFailedLeavesNothing) {
  FileSaver saver(writers(GetParam().naming), [] { return qint64(0); });
  std::unique_ptr<SavingFile> file = start(saver, QString::fromLatin1(GetParam().name));
  ASSERT_TRUE(writeAll(*file, noise(2 * FileSaver::kWriteBlockBytes)));
  ASSERT_TRUE(waitUntilOpened(*file));
  // For docs/a.bin too, the temporary file stands in the destination itself and not in docs.
  // Removing docs below therefore does not touch it, and only the final naming fails.
  ASSERT_EQ(temporaryNamesIn(destination()).size(), GetParam().naming == Naming::namedOnly ? 1 : 0);
  switch (GetParam().way) {
    case GivenUpCase::aborted:
      file->abort();
      break;
    case GivenUpCase::dropped:
      // Destroyed with neither finish() nor abort(), which must clean up just the same.
      file.reset();
      break;
    case GivenUpCase::folderReplacedByAFile: {
      // The folder the file was to go into became a file before the file was whole.
      ASSERT_TRUE(QDir(at(QStringLiteral("docs"))).removeRecursively());
      ASSERT_TRUE(makeFile(at(QStringLiteral("docs")), "blocker"));
      std::exception_ptr error;
      runTask(file->finish(), &error);
      // Only the beginning is compared, as the message may go on with the reason.
      EXPECT_TRUE(errorText(error).startsWith(QStringLiteral("Could not create file ") +
                                              at(QStringLiteral("docs/a.bin"))))
          << errorText(error).toStdString();
      break;
    }
  }
  // A file saved afterwards does not stumble over what is being cleaned up.
  ASSERT_FALSE(save(saver, QStringLiteral("later.txt"), QByteArrayLiteral("x")).isEmpty());
  // Sorted because entries() is compared as an ordered list; a sub-folder case expects docs,
  // later.txt. In the aborted case docs is the folder made for the file and stays, in the replaced
  // one it is the blocker.
  QStringList left = GetParam().left;
  left.append(QStringLiteral("later.txt"));
  left.sort();
  // The removal may still be going on after abort() or the drop returns, so the folder is polled
  // while events run instead of being looked at once.
  EXPECT_TRUE(test::processEventsUntil([&] { return entries() == left; }))
      << entries().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    SafeSaveTest, GivenUpTest,
    testing::Values(
        GivenUpCase{"Aborted", "a.bin", GivenUpCase::aborted, {}},
        GivenUpCase{"Dropped", "a.bin", GivenUpCase::dropped, {}},
        GivenUpCase{
            "AbortedInASubFolder", "docs/a.bin", GivenUpCase::aborted, {QStringLiteral("docs")}},
        GivenUpCase{"ItsFolderReplacedByAFile",
                    "docs/a.bin",
                    GivenUpCase::folderReplacedByAFile,
                    {QStringLiteral("docs")}},
        GivenUpCase{"AbortedUnnamed", "a.bin", GivenUpCase::aborted, {}, Naming::unnamedFirst},
        GivenUpCase{"DroppedUnnamed", "a.bin", GivenUpCase::dropped, {}, Naming::unnamedFirst},
        GivenUpCase{"ItsFolderReplacedByAFileUnnamed",
                    "docs/a.bin",
                    GivenUpCase::folderReplacedByAFile,
                    {QStringLiteral("docs")},
                    Naming::unnamedFirst}),
    [](const auto& info) { return std::string(info.param.what); });

class OtherFileSystemTest : public SafeSaveTest, public testing::WithParamInterface<Naming> {};

TEST_P(OtherFileSystemTest, AFileOfASubFolderOnAnotherFileSystemIsWrittenInThatFolder) {
  // A tmpfs as a sub-folder, in a mount namespace private to this thread and the saver's
  // thread it starts afterwards; nobody else sees it.
  if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace: " << std::strerror(errno);
  // A new mount namespace starts with the sharing of the old one. Without making everything below
  // the root private, the tmpfs could appear outside this thread's namespace as well.
  ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  const QString mounted = at(QStringLiteral("mnt"));
  ASSERT_TRUE(QDir().mkpath(mounted));
  const QByteArray mountPoint = QFile::encodeName(mounted);
  if (mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=16m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  {
    // The saver is made after the namespace, so that its thread inherits it, and the block ends
    // its life and the file's before the unmount.
    FileSaver saver(writers(GetParam()), [] { return qint64(0); });
    const QByteArray data = noise(2 * FileSaver::kWriteBlockBytes);
    std::unique_ptr<SavingFile> file = start(saver, QStringLiteral("mnt/x.bin"));
    ASSERT_TRUE(writeAll(*file, data));
    ASSERT_TRUE(waitUntilOpened(*file));
    // Unlike docs/a.bin above, the temporary file stands in the sub-folder here, because a rename
    // or link from the destination could not cross into the tmpfs.
    EXPECT_EQ(temporaryNamesIn(mounted).size(), GetParam() == Naming::namedOnly ? 1 : 0);
    EXPECT_TRUE(temporaryNamesIn(destination()).isEmpty());
    std::exception_ptr error;
    runTask(file->finish(), &error);
    ASSERT_FALSE(error) << errorText(error).toStdString();
    EXPECT_EQ(contentOf(at(QStringLiteral("mnt/x.bin"))), data);
    // And one saved in its finish, the destination known by now.
    EXPECT_EQ(save(saver, QStringLiteral("mnt/y.bin"), QByteArrayLiteral("y")),
              at(QStringLiteral("mnt/y.bin")));
    EXPECT_EQ(entries(mounted), (QStringList{QStringLiteral("x.bin"), QStringLiteral("y.bin")}));
  }
  // Detaching works even if something still holds the mount. The thread itself stays in its
  // private namespace; only the tmpfs goes, leaving mnt a plain folder again.
  EXPECT_EQ(umount2(mountPoint.constData(), MNT_DETACH), 0);
}

INSTANTIATE_TEST_SUITE_P(SafeSaveTest, OtherFileSystemTest, everyNaming(), namingName);

}  // namespace
}  // namespace bryndle
