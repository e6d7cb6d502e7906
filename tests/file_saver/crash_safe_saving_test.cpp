#include "util/native/file_saver.h"

#include "common/util/file_name_counter.h"
#include "file_saver/saver_test_support.h"
#include "support/event_loop.h"
#include "util/native/file_name_rules.h"
#include "util/native/file_save_error.h"
#include "util/native/saving_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

// Received files stand under their final names only when whole: they are written under a
// temporary name of ours, moved without replacing anything, and what a run that died left
// is removed at the next start.
namespace bryndle {
namespace {

using test::errorText;
using test::runTask;
using test::writeAll;

QByteArray noise(qsizetype size) {
  QByteArray data(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) data[i] = static_cast<char>((i * 167 + i / 11) & 0xFF);
  return data;
}

QByteArray contentOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool makeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
         file.write(content) == content.size();
}

// The number of a process that ran and has ended: a child that was waited for.
qint64 endedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// What the writers of one test saw, on the saver's thread or the test's own.
struct Watch {
  std::mutex mutex;
  QString finalPath;  // the name nothing may stand under before the file is whole
  qint64 expectedSize = -1;
  std::optional<QDateTime> expectedModified;
  QStringList temporaryPaths;
  int sightingsBeforeWhole = 0;
  int moves = 0;
  int movesOfWholeFiles = 0;
};

// The real writer, looking at the final name whenever it writes and at its own file when it is
// moved.
class WatchingWriter : public LocalFileWriter {
 public:
  explicit WatchingWriter(std::shared_ptr<Watch> watch) : watch_(std::move(watch)) {}

  CreateResult createNew(const QString& path) override {
    const std::lock_guard lock(watch_->mutex);
    watch_->temporaryPaths.append(path);
    temporary_ = path;
    if (QFileInfo::exists(watch_->finalPath)) ++watch_->sightingsBeforeWhole;
    return LocalFileWriter::createNew(path);
  }
  bool write(const QByteArray& data) override {
    {
      const std::lock_guard lock(watch_->mutex);
      if (QFileInfo::exists(watch_->finalPath)) ++watch_->sightingsBeforeWhole;
    }
    return LocalFileWriter::write(data);
  }
  CreateResult moveTo(const QString& path) override {
    {
      const std::lock_guard lock(watch_->mutex);
      if (QFileInfo::exists(watch_->finalPath)) ++watch_->sightingsBeforeWhole;
      ++watch_->moves;
      const QFileInfo own(temporary_);
      const bool timed = !watch_->expectedModified ||
                         own.lastModified().toUTC() == watch_->expectedModified->toUTC();
      if (own.size() == watch_->expectedSize && timed) ++watch_->movesOfWholeFiles;
    }
    return LocalFileWriter::moveTo(path);
  }

 private:
  std::shared_ptr<Watch> watch_;
  QString temporary_;
};

class SafeSaveTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    ASSERT_TRUE(QDir().mkpath(destination()));
  }

  QString destination() const { return root_.path() + QStringLiteral("/dest"); }
  QString at(const QString& relative) const { return destination() + u'/' + relative; }

  // Every entry below `folder` (the destination by default), hidden ones too, relative to it.
  QStringList entries(const QString& folder = {}) const {
    const QString base = folder.isEmpty() ? destination() : folder;
    QStringList found;
    QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) found.append(QDir(base).relativeFilePath(it.next()));
    found.sort();
    return found;
  }
  // The entries of one folder itself that carry one of our temporary names.
  static QStringList temporaryNamesIn(const QString& folder) {
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot)) {
      if (isTemporaryFileName(name)) found.append(name);
    }
    return found;
  }

  std::unique_ptr<SavingFile> start(FileSaver& saver, const QString& name,
                                    std::optional<QDateTime> modified = std::nullopt) {
    FileSaveRequest request;
    request.destination = destination();
    request.name = name;
    request.lastModified = std::move(modified);
    return saver.start(std::move(request));
  }
  // Saves a whole file and answers its path, empty on failure.
  QString save(FileSaver& saver, const QString& name, const QByteArray& data) {
    std::unique_ptr<SavingFile> file = start(saver, name);
    if (!writeAll(*file, data)) return {};
    std::exception_ptr error;
    runTask(file->finish(), &error);
    return error ? QString() : file->path();
  }
  static bool waitUntilOpened(SavingFile& file) {
    return test::processEventsUntil([&] { return !file.path().isEmpty() || file.hasFailed(); }) &&
           !file.hasFailed();
  }

  QTemporaryDir root_;
};

TEST(TemporaryNameTest, NamesItsProcessAndNothingElseLooksLikeIt) {
  for (const qint64 process : {qint64(1), qint64(4242), qint64(4194304), qint64(2147483647)}) {
    for (const quint64 unique : {quint64(0), quint64(0xc0ffee), ~quint64(0)}) {
      const QString name = temporaryFileName(process, unique);
      EXPECT_TRUE(name.startsWith(u'.')) << name.toStdString();
      EXPECT_EQ(temporaryFileOwner(name), process) << name.toStdString();
      EXPECT_EQ(legalFileName(name), name) << name.toStdString();
    }
  }
  const QString ours = temporaryFileName(77, 0x0123456789abcdefULL);
  EXPECT_EQ(ours, QStringLiteral(".bryndle-77-0123456789abcdef.part"));
  for (const char* lookAlike :
       {"bryndle-77-0123456789abcdef.part", ".bryndle-77-0123456789abcdef.part.txt",
        ".bryndle-77-0123456789abcdef (2).part", ".bryndle-77-0123456789ABCDEF.part",
        ".bryndle-77-0123456789abcde.part", ".bryndle-77-0123456789abcdef0.part",
        ".bryndle-077-0123456789abcdef.part", ".bryndle--0123456789abcdef.part",
        ".bryndle-12345678901-0123456789abcdef.part", ".bryndle-7x-0123456789abcdef.part",
        ".bryndle-77-0123456789abcdeg.part", ".Bryndle-77-0123456789abcdef.part",
        ".bryndle-77_0123456789abcdef.part", ".bryndle-.part", ".bryndle-", "movie.mkv", ""}) {
    EXPECT_FALSE(temporaryFileOwner(QString::fromLatin1(lookAlike))) << lookAlike;
  }
}

TEST_F(SafeSaveTest, APeersFileNamedLikeOurTemporaryFilesGetsANumber) {
  FileSaver saver;
  const QString name = temporaryFileName(endedProcessId(), 0x0123456789abcdefULL);
  const QString path = save(saver, name, QByteArrayLiteral("peer's"));
  ASSERT_FALSE(path.isEmpty());
  EXPECT_FALSE(isTemporaryFileName(QFileInfo(path).fileName())) << path.toStdString();
  EXPECT_EQ(QFileInfo(path).fileName(), withCount(name, 2));
  // The next start keeps it.
  saver.removeLeftovers({destination()});
  EXPECT_FALSE(save(saver, QStringLiteral("after.txt"), QByteArrayLiteral("x")).isEmpty());
  EXPECT_EQ(contentOf(path), QByteArrayLiteral("peer's"));
}

struct WholeCase {
  const char* what;
  qsizetype size;
  bool savedHere;  // a small file of a known local destination, saved in its finish
};

void PrintTo(const WholeCase& value, std::ostream* out) { *out << value.what; }

class WholeBeforeVisibleTest : public SafeSaveTest,
                               public testing::WithParamInterface<WholeCase> {};

TEST_P(WholeBeforeVisibleTest, NothingStandsUnderTheFinalNameUntilTheFileIsWholeAndTimed) {
  const auto watch = std::make_shared<Watch>();
  FileSaver saver([watch] { return std::make_unique<WatchingWriter>(watch); },
                  [] { return qint64(0); });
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
    ASSERT_EQ(temporary.size(), 1);
    EXPECT_EQ(entries(), temporary);
    EXPECT_GE(QFileInfo(at(temporary.constFirst())).size(), FileSaver::kFlushIntervalBytes);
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
  EXPECT_EQ(watch->moves, 1);
  EXPECT_EQ(watch->movesOfWholeFiles, 1);
  ASSERT_EQ(watch->temporaryPaths.size(), 1);
  EXPECT_EQ(QFileInfo(watch->temporaryPaths.constFirst()).absolutePath(), destination());
  EXPECT_TRUE(isTemporaryFileName(QFileInfo(watch->temporaryPaths.constFirst()).fileName()));
}

INSTANTIATE_TEST_SUITE_P(SafeSaveTest, WholeBeforeVisibleTest,
                         testing::Values(WholeCase{"SavedInItsFinish", 16 * 1024, true},
                                         WholeCase{"OnTheSaversThread", 25 * 1024 * 1024, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(SafeSaveTest, RemovesOnlyOurOwnLeftoversOfRunsThatEnded) {
  const QString ended = QString::number(endedProcessId());
  const QString running = QString::number(QCoreApplication::applicationPid());
  const QString other = root_.path() + QStringLiteral("/other");
  const QString outside = root_.path() + QStringLiteral("/outside.txt");
  ASSERT_TRUE(QDir().mkpath(other));
  ASSERT_TRUE(makeFile(outside, "outside"));
  struct Entry {
    QString path;  // relative to the temporary root
    enum Kind { file, folder, linkToOutside, danglingLink } kind;
    bool removed;
  };
  const auto ours = [&](const QString& process, const char* unique) {
    return QStringLiteral(".bryndle-") + process + u'-' + QLatin1String(unique) +
           QStringLiteral(".part");
  };
  const QString ownFolder = QStringLiteral("dest/") + ours(ended, "1111111111111111");
  const std::array table{
      Entry{QStringLiteral("dest/") + ours(ended, "0123456789abcdef"), Entry::file, true},
      Entry{QStringLiteral("dest/") + ours(ended, "fedcba9876543210"), Entry::file, true},
      Entry{QStringLiteral("other/") + ours(ended, "00000000000000aa"), Entry::file, true},
      // A copy of the program that runs now is still writing it.
      Entry{QStringLiteral("dest/") + ours(running, "0123456789abcdef"), Entry::file, false},
      Entry{QStringLiteral("dest/") + ours(ended, "0123456789ABCDEF"), Entry::file, false},
      Entry{QStringLiteral("dest/") + ours(ended, "0123456789abcdef") + QStringLiteral(".txt"),
            Entry::file, false},
      Entry{QStringLiteral("dest/.bryndle-") + ended + QStringLiteral("-0123456789abcdef (2).part"),
            Entry::file, false},
      Entry{QStringLiteral("dest/bryndle-") + ended + QStringLiteral("-0123456789abcdef.part"),
            Entry::file, false},
      Entry{QStringLiteral("dest/.bryndle-0") + ended + QStringLiteral("-0123456789abcdef.part"),
            Entry::file, false},
      Entry{QStringLiteral("dest/movie.mkv"), Entry::file, false},
      Entry{ownFolder, Entry::folder, false},
      Entry{QStringLiteral("dest/") + ours(ended, "2222222222222222"), Entry::linkToOutside, false},
      Entry{QStringLiteral("dest/") + ours(ended, "3333333333333333"), Entry::danglingLink, false},
      // Only the folders themselves are looked at, not what lies below them.
      Entry{QStringLiteral("dest/sub/") + ours(ended, "4444444444444444"), Entry::file, false},
      Entry{ours(ended, "5555555555555555"), Entry::file, false},
  };
  for (const Entry& entry : table) {
    const QString path = root_.path() + u'/' + entry.path;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    switch (entry.kind) {
      case Entry::file:
        ASSERT_TRUE(makeFile(path, "half")) << entry.path.toStdString();
        break;
      case Entry::folder:
        ASSERT_TRUE(QDir().mkpath(path));
        ASSERT_TRUE(makeFile(path + QStringLiteral("/inside.txt"), "inside"));
        break;
      case Entry::linkToOutside:
        ASSERT_TRUE(QFile::link(outside, path));
        break;
      case Entry::danglingLink:
        ASSERT_TRUE(QFile::link(root_.path() + QStringLiteral("/nothing"), path));
        break;
    }
  }

  FileSaver saver;
  saver.removeLeftovers({destination(), destination() + u'/', other, QString()});
  // Saved behind the removal, on the saver's thread.
  ASSERT_FALSE(save(saver, QStringLiteral("after.txt"), QByteArrayLiteral("x")).isEmpty());

  for (const Entry& entry : table) {
    const QFileInfo info(root_.path() + u'/' + entry.path);
    EXPECT_EQ(info.exists() || info.isSymLink(), !entry.removed) << entry.path.toStdString();
  }
  EXPECT_EQ(contentOf(outside), QByteArrayLiteral("outside"));
  EXPECT_EQ(contentOf(root_.path() + u'/' + ownFolder + QStringLiteral("/inside.txt")),
            QByteArrayLiteral("inside"));
}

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
  const QByteArray secondData =
      GetParam().secondSavedHere ? QByteArrayLiteral("second") : noise(3 * 1024 * 1024);
  std::unique_ptr<SavingFile> first = start(saver, QStringLiteral("a.txt"));
  ASSERT_TRUE(writeAll(*first, firstData));
  ASSERT_TRUE(waitUntilOpened(*first));
  std::unique_ptr<SavingFile> second = start(saver, QStringLiteral("a.txt"));
  ASSERT_TRUE(writeAll(*second, secondData));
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
  EXPECT_EQ(second->path(), at(QStringLiteral("a (2).txt")));
  EXPECT_EQ(contentOf(at(QStringLiteral("a.txt"))), firstData);
  EXPECT_EQ(contentOf(at(QStringLiteral("a (2).txt"))), secondData);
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
  int namesTaken;
  const char* savedAs;
};

void PrintTo(const TakenCase& value, std::ostream* out) { *out << value.what; }

class TakenMeanwhileTest : public SafeSaveTest, public testing::WithParamInterface<TakenCase> {};

TEST_P(TakenMeanwhileTest, ANameTakenDuringTheSaveGivesTheNextFreeOneAndKeepsWhatTookIt) {
  FileSaver saver;
  std::unique_ptr<SavingFile> file = start(saver, QStringLiteral("report.pdf"));
  const QByteArray data = noise(FileSaver::kWriteBlockBytes + 100);
  ASSERT_TRUE(writeAll(*file, data));
  ASSERT_TRUE(waitUntilOpened(*file));
  const QString outside = root_.path() + QStringLiteral("/outside.pdf");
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
      case TakenCase::danglingLink:
        ASSERT_TRUE(QFile::link(root_.path() + QStringLiteral("/nothing"), path));
        break;
      case TakenCase::linkToOutside:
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
        EXPECT_TRUE(entries(path).isEmpty());
        break;
      case TakenCase::danglingLink:
      case TakenCase::linkToOutside:
        EXPECT_TRUE(info.isSymLink());
        break;
    }
  }
  if (GetParam().kind == TakenCase::linkToOutside) {
    EXPECT_EQ(contentOf(outside), QByteArrayLiteral("outside"));
  }
  EXPECT_TRUE(temporaryNamesIn(destination()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    SafeSaveTest, TakenMeanwhileTest,
    testing::Values(TakenCase{"ByAFile", TakenCase::file, 1, "report (2).pdf"},
                    TakenCase{"ByTwoFiles", TakenCase::file, 2, "report (3).pdf"},
                    TakenCase{"ByAFolder", TakenCase::folder, 1, "report (2).pdf"},
                    TakenCase{"ByADanglingLink", TakenCase::danglingLink, 1, "report (2).pdf"},
                    TakenCase{"ByALinkToAFileOutside", TakenCase::linkToOutside, 1,
                              "report (2).pdf"}),
    [](const auto& info) { return std::string(info.param.what); });

struct GivenUpCase {
  const char* what;
  const char* name;
  enum Way { aborted, dropped, folderReplacedByAFile } way;
  QStringList left;  // what stays in the destination
};

void PrintTo(const GivenUpCase& value, std::ostream* out) { *out << value.what; }

class GivenUpTest : public SafeSaveTest, public testing::WithParamInterface<GivenUpCase> {};

TEST_P(GivenUpTest, AFileGivenUpOrFailedLeavesNothing) {
  FileSaver saver;
  std::unique_ptr<SavingFile> file = start(saver, QString::fromLatin1(GetParam().name));
  ASSERT_TRUE(writeAll(*file, noise(2 * FileSaver::kWriteBlockBytes)));
  ASSERT_TRUE(waitUntilOpened(*file));
  ASSERT_EQ(temporaryNamesIn(destination()).size(), 1);
  switch (GetParam().way) {
    case GivenUpCase::aborted:
      file->abort();
      break;
    case GivenUpCase::dropped:
      file.reset();
      break;
    case GivenUpCase::folderReplacedByAFile: {
      // The folder the file was to go into became a file before the file was whole.
      ASSERT_TRUE(QDir(at(QStringLiteral("docs"))).removeRecursively());
      ASSERT_TRUE(makeFile(at(QStringLiteral("docs")), "blocker"));
      std::exception_ptr error;
      runTask(file->finish(), &error);
      EXPECT_TRUE(errorText(error).startsWith(QStringLiteral("Could not create file ") +
                                              at(QStringLiteral("docs/a.bin"))))
          << errorText(error).toStdString();
      break;
    }
  }
  // A file saved afterwards does not stumble over what is being cleaned up.
  ASSERT_FALSE(save(saver, QStringLiteral("later.txt"), QByteArrayLiteral("x")).isEmpty());
  QStringList left = GetParam().left;
  left.append(QStringLiteral("later.txt"));
  left.sort();
  EXPECT_TRUE(test::processEventsUntil([&] { return entries() == left; }))
      << entries().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(SafeSaveTest, GivenUpTest,
                         testing::Values(GivenUpCase{"Aborted", "a.bin", GivenUpCase::aborted, {}},
                                         GivenUpCase{"Dropped", "a.bin", GivenUpCase::dropped, {}},
                                         GivenUpCase{"AbortedInASubFolder",
                                                     "docs/a.bin",
                                                     GivenUpCase::aborted,
                                                     {QStringLiteral("docs")}},
                                         GivenUpCase{"ItsFolderReplacedByAFile",
                                                     "docs/a.bin",
                                                     GivenUpCase::folderReplacedByAFile,
                                                     {QStringLiteral("docs")}}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(SafeSaveTest, AFileOfASubFolderOnAnotherFileSystemIsWrittenInThatFolder) {
  // A tmpfs as a sub-folder, in a mount namespace private to this thread and the saver's
  // thread it starts afterwards; nobody else sees it.
  if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace: " << std::strerror(errno);
  ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  const QString mounted = at(QStringLiteral("mnt"));
  ASSERT_TRUE(QDir().mkpath(mounted));
  const QByteArray mountPoint = QFile::encodeName(mounted);
  if (mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=16m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  {
    FileSaver saver;
    const QByteArray data = noise(2 * FileSaver::kWriteBlockBytes);
    std::unique_ptr<SavingFile> file = start(saver, QStringLiteral("mnt/x.bin"));
    ASSERT_TRUE(writeAll(*file, data));
    ASSERT_TRUE(waitUntilOpened(*file));
    EXPECT_EQ(temporaryNamesIn(mounted).size(), 1);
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
  EXPECT_EQ(umount2(mountPoint.constData(), MNT_DETACH), 0);
}

}  // namespace
}  // namespace bryndle
