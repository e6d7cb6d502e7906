/*
 * Each test builds a FileSaver over a temporary destination, gets a SavingFile back from start(),
 * writes a body and then finishes, aborts or drops it. Errors come out of the task that finish()
 * returns, and spies count the opened and failed signals beside it. Replacing the writer factory
 * or the clock lets a test count created writers, limit the disk or slow it down. Where a test
 * first saves another file, that save often does double duty: it takes a name and it lets a later
 * small body be written inside finish(), which shows as a task that is ready before the event loop
 * runs.
 */
#include "util/native/file_saver.h"

#include "file_saver/file_saver_fixture.h"
#include "util/native/file_save_error.h"
#include "util/native/file_writer.h"
#include "util/native/saving_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>

// Files started without waiting for them to exist, and small ones saved on the owner's
// thread.
namespace bryndle {
namespace {

using test::CountingWriter;
using test::errorText;
using test::FileSaverTest;
using test::pattern;
using test::readFile;
using test::runTask;
using test::writeAll;
using test::WriterLog;

// Files that are started without waiting for them to exist: the body and the finish go with
// the creation, so a small file is created, written and closed in one message to the saver.
struct StartedCase {
  const char* name;
  qsizetype size;
};

class StartedFileTest : public FileSaverTest, public testing::WithParamInterface<StartedCase> {};

TEST_P(StartedFileTest, ArrivesWholeUnderItsFreeNameAndTellsItsPathOnce) {
  const auto log = std::make_shared<WriterLog>();
  // Atomic because the factory may run on the saver's thread while the test reads the count here.
  std::atomic<int> created{0};
  FileSaver saver(
      [log, &created] {
        ++created;
        return std::make_unique<CountingWriter>(log, -1);
      },
      [] { return qint64(0); });
  // Besides taking the plain name, this save creates a writer of its own, so the count is read
  // after it and the difference belongs to the started file alone.
  ASSERT_FALSE(save(saver, QStringLiteral("taken.bin"), QByteArrayLiteral("x")).isEmpty());
  const int createdBefore = created;

  const QDateTime modified(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
  FileSaveRequest request;
  request.destination = destination();
  request.name = QStringLiteral("taken.bin");
  request.lastModified = modified;
  std::unique_ptr<SavingFile> file = saver.start(std::move(request));
  // The spy is connected after start() has returned and still has to see one signal, so the
  // opening must not be announced from within start().
  QSignalSpy opened(file.get(), &SavingFile::opened);
  const QByteArray data = pattern(GetParam().size);
  ASSERT_TRUE(writeAll(*file, data));
  std::exception_ptr error;
  runTask(file->finish(), &error);
  ASSERT_FALSE(error) << errorText(error).toStdString();

  EXPECT_EQ(opened.count(), 1);
  EXPECT_EQ(file->fileName(), QStringLiteral("taken (2).bin"));
  EXPECT_EQ(file->path(), destination() + QStringLiteral("/taken (2).bin"));
  EXPECT_EQ(readFile(file->path()), data);
  EXPECT_EQ(QFileInfo(file->path()).lastModified().toUTC(), modified);
  // One file made, under a temporary name, that found "taken.bin" taken when it was whole.
  EXPECT_EQ(created - createdBefore, 1);
}

// The sizes stand around the block boundary: nothing at all, well below it, one byte on either
// side, and three full blocks with a rest of five bytes that only the finish can complete.
INSTANTIATE_TEST_SUITE_P(
    FileSaverTest, StartedFileTest,
    testing::Values(StartedCase{"Empty", 0}, StartedCase{"Small", 16 * 1024},
                    StartedCase{"JustUnderABlock", FileSaver::kWriteBlockBytes - 1},
                    StartedCase{"JustOverABlock", FileSaver::kWriteBlockBytes + 1},
                    StartedCase{"SeveralBlocks", 3 * FileSaver::kWriteBlockBytes + 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileSaverTest, AStartedFileGivenUpBeforeItsFirstBlockCreatesNothing) {
  std::atomic<int> created{0};
  FileSaver saver(
      [&created] {
        ++created;
        return std::make_unique<LocalFileWriter>();
      },
      [] { return qint64(0); });
  {
    // The inner scope covers two ways of giving up: an explicit abort here, and below a file that
    // is destroyed with its 1000 bytes unsent and neither abort() nor finish() called.
    std::unique_ptr<SavingFile> aborted =
        saver.start({destination(), QStringLiteral("a.bin"), {}, {}, {}});
    ASSERT_TRUE(writeAll(*aborted, pattern(1000)));
    aborted->abort();
    std::exception_ptr error;
    // Finishing after an abort must end in an error, so a caller cannot take the file for saved.
    runTask(aborted->finish(), &error);
    EXPECT_TRUE(error);
    std::unique_ptr<SavingFile> dropped =
        saver.start({destination(), QStringLiteral("b.bin"), {}, {}, {}});
    ASSERT_TRUE(writeAll(*dropped, pattern(1000)));
  }
  // A file saved after them has passed through the saver's thread behind anything they sent.
  ASSERT_FALSE(save(saver, QStringLiteral("c.bin"), QByteArrayLiteral("c")).isEmpty());
  // The one writer belongs to c.bin. Writers are made per file, so a higher count would mean that
  // an abandoned file had reached the saver.
  EXPECT_EQ(created, 1);
  EXPECT_EQ(entriesInDestination(), QStringList{QStringLiteral("c.bin")});
}

TEST_F(FileSaverTest, AStartedFileGivenUpAfterItsFirstBlockIsDeleted) {
  FileSaver saver;
  std::unique_ptr<SavingFile> file =
      saver.start({destination(), QStringLiteral("big.bin"), {}, {}, {}});
  // Two full blocks are enough to send the creation off before the abort, so there is something to
  // delete.
  ASSERT_TRUE(writeAll(*file, pattern(2 * FileSaver::kWriteBlockBytes)));
  file->abort();
  // The deletion happens on the saver's thread, so the folder is polled. It may also look empty
  // because the creation has not run yet, which is why another file is saved afterwards and the
  // folder listed again.
  EXPECT_TRUE(test::processEventsUntil([&] { return entriesInDestination().isEmpty(); }));
  ASSERT_FALSE(save(saver, QStringLiteral("after.bin"), QByteArrayLiteral("x")).isEmpty());
  EXPECT_EQ(entriesInDestination(), QStringList{QStringLiteral("after.bin")});
}

TEST_F(FileSaverTest, AStartedFileWithAHostileNameFailsAtItsFinishAndWritesNothing) {
  FileSaver saver;
  std::unique_ptr<SavingFile> file =
      saver.start({destination(), QStringLiteral("../../escape.txt"), {}, {}, {}});
  // start() hands out a file even for a name that will be refused, so the refusal has to be
  // followed through the signals and the finish.
  QSignalSpy failed(file.get(), &SavingFile::failed);
  QSignalSpy opened(file.get(), &SavingFile::opened);
  // The answer is ignored, since the test is about the error arriving at the finish whatever
  // write() says.
  file->write(QByteArrayLiteral("payload"));
  std::exception_ptr error;
  runTask(file->finish(), &error);
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), PathTraversalError);
  EXPECT_EQ(failed.count(), 1);
  EXPECT_EQ(opened.count(), 0);
  EXPECT_TRUE(file->path().isEmpty());
  EXPECT_TRUE(entriesOutsideDestination().isEmpty());
  EXPECT_TRUE(entriesInDestination().isEmpty());
}

// A small body that is whole at its finish skips the saver's thread once the thread has found
// the destination on a local disk: its finish is over before it returns.
struct HereCase {
  const char* name;
  qsizetype size;
  // Whether another file is saved first. That save also takes the name "taken.bin", so the
  // expected final name depends on this flag too.
  bool destinationKnown;
  // Whether the task of finish() must be ready before the event loop has run.
  bool savedHere;
};

class SaveHereTest : public FileSaverTest, public testing::WithParamInterface<HereCase> {};

TEST_P(SaveHereTest, SavesOnlySmallFilesOfAKnownLocalDestinationInTheirFinish) {
  FileSaver saver;
  if (GetParam().destinationKnown) {
    ASSERT_FALSE(save(saver, QStringLiteral("taken.bin"), QByteArrayLiteral("x")).isEmpty());
  }
  std::unique_ptr<SavingFile> file =
      saver.start({destination(), QStringLiteral("taken.bin"), {}, {}, {}});
  QSignalSpy opened(file.get(), &SavingFile::opened);
  const QByteArray data = pattern(GetParam().size);
  ASSERT_TRUE(writeAll(*file, data));
  QCoro::Task<void> finish = file->finish();
  // A QCoro task starts running when it is called, so work done entirely in place leaves it ready
  // here. This must be read before runTask(), after which a task of the saver's thread would be
  // complete as well.
  EXPECT_EQ(finish.isReady(), GetParam().savedHere);
  std::exception_ptr error;
  runTask(std::move(finish), &error);
  ASSERT_FALSE(error) << errorText(error).toStdString();
  EXPECT_EQ(opened.count(), 1);
  const QString name =
      GetParam().destinationKnown ? QStringLiteral("taken (2).bin") : QStringLiteral("taken.bin");
  EXPECT_EQ(file->path(), destination() + u'/' + name);
  EXPECT_EQ(readFile(file->path()), data);
}

// The limit is inclusive: exactly kSaveHereBytes is saved in place and one byte more is not. The
// 16 bytes of the last case would fit easily, but no earlier save has made the destination known.
INSTANTIATE_TEST_SUITE_P(
    FileSaverTest, SaveHereTest,
    testing::Values(HereCase{"Empty", 0, true, true},
                    HereCase{"AtTheLimit", FileSaver::kSaveHereBytes, true, true},
                    HereCase{"OverTheLimit", FileSaver::kSaveHereBytes + 1, true, false},
                    HereCase{"FirstOfItsDestination", 16, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Creates files like the real writer, taking `delayMs` of the test's clock for each.
class SlowWriter : public LocalFileWriter {
 public:
  SlowWriter(std::shared_ptr<std::atomic<qint64>> now, qint64 delayMs)
      : now_(std::move(now)), delayMs_(delayMs) {}
  // The clock moves inside the creation, so the saver sees the time pass while the save is under
  // way and no test has to sleep.
  CreateResult createNew(const QString& path) override {
    *now_ += delayMs_;
    return LocalFileWriter::createNew(path);
  }

 private:
  std::shared_ptr<std::atomic<qint64>> now_;
  qint64 delayMs_;
};

TEST_F(FileSaverTest, ASlowSaveSendsTheNextFilesToTheSaversThreadForAWhile) {
  const auto now = std::make_shared<std::atomic<qint64>>(0);
  const auto delayMs = std::make_shared<std::atomic<qint64>>(0);
  // The delay is read anew for each writer, and each file gets its own writer, so storing a new
  // value changes the speed from the next file on.
  FileSaver saver([now, delayMs] { return std::make_unique<SlowWriter>(now, *delayMs); },
                  [now] { return now->load(); });
  int saved = 0;
  // Whether the next small file is saved within its finish.
  const auto savedHere = [&] {
    std::unique_ptr<SavingFile> file =
        saver.start({destination(), QStringLiteral("f%1.bin").arg(++saved), {}, {}, {}});
    EXPECT_TRUE(file->write(QByteArrayLiteral("data")));
    QCoro::Task<void> finish = file->finish();
    // Taken before runTask(), which would make either kind of finish ready.
    const bool ready = finish.isReady();
    std::exception_ptr error;
    runTask(std::move(finish), &error);
    EXPECT_FALSE(error) << errorText(error).toStdString();
    return ready;
  };
  EXPECT_FALSE(savedHere());  // the first file finds the destination on a local disk
  EXPECT_TRUE(savedHere());
  *delayMs = FileSaver::kSlowSaveMs;  // as slow as is still quick
  // A save that takes exactly kSlowSaveMs does not count as slow; the next one, a millisecond
  // longer, does.
  EXPECT_TRUE(savedHere());
  *delayMs = FileSaver::kSlowSaveMs + 1;
  EXPECT_TRUE(savedHere());  // slow, and so the last for a while
  *delayMs = 0;
  // The pause counts from the slow save, at T on the fake clock. Files at T and T + kSlowPauseMs -
  // 1 go to the saver's thread, and the one at T + kSlowPauseMs is saved in place again. The quick
  // saves in between neither shorten nor extend the pause.
  EXPECT_FALSE(savedHere());
  *now += FileSaver::kSlowPauseMs - 1;
  EXPECT_FALSE(savedHere());
  *now += 1;
  EXPECT_TRUE(savedHere());
  EXPECT_EQ(entriesInDestination().size(), saved);
}

TEST_F(FileSaverTest, AFileSavedInItsFinishFailsLikeOneOfTheSaversThread) {
  struct Case {
    const char* what;
    QString name;
    QString error;  // empty for a name that must be refused
  };
  const std::array cases{
      Case{"a hostile name", QStringLiteral("../../escape.txt"), QString()},
      Case{"a full disk", QStringLiteral("full.bin"), QStringLiteral("No space left on device")},
  };
  for (const Case& test : cases) {
    const auto log = std::make_shared<WriterLog>();
    // The 100 bytes are shared by both files of a round through the log. first.bin uses one, so 99
    // of the next 1000 reach the disk before the write fails, and that partial file must be gone
    // from the listing below.
    FileSaver saver([log] { return std::make_unique<CountingWriter>(log, 100); },
                    [] { return qint64(0); });
    const QString first = save(saver, QStringLiteral("first.bin"), QByteArrayLiteral("x"));
    ASSERT_FALSE(first.isEmpty()) << test.what;
    std::unique_ptr<SavingFile> file = saver.start({destination(), test.name, {}, {}, {}});
    QSignalSpy failed(file.get(), &SavingFile::failed);
    QSignalSpy opened(file.get(), &SavingFile::opened);
    file->write(pattern(1000));
    QCoro::Task<void> finish = file->finish();
    // The failure also has to be complete within the finish, or this would be testing the saver's
    // thread instead.
    EXPECT_TRUE(finish.isReady()) << test.what;
    std::exception_ptr error;
    runTask(std::move(finish), &error);
    ASSERT_TRUE(error) << test.what;
    if (test.error.isEmpty()) {
      EXPECT_THROW(std::rethrow_exception(error), PathTraversalError) << test.what;
    } else {
      EXPECT_TRUE(errorText(error).contains(test.error)) << errorText(error).toStdString();
    }
    EXPECT_EQ(failed.count(), 1) << test.what;
    EXPECT_EQ(opened.count(), 0) << test.what;
    EXPECT_TRUE(entriesOutsideDestination().isEmpty()) << test.what;
    EXPECT_EQ(entriesInDestination(), QStringList{QStringLiteral("first.bin")}) << test.what;
    // Frees the name for the next round, which would otherwise save "first (2).bin" and fail its
    // listing.
    ASSERT_TRUE(QFile::remove(first));
  }
}

TEST(LocalDiskTest, FileSystemsOfTheKernelOrOfNoFolderAreNotLocalDisks) {
  // A folder that does not exist has no file system to ask about, and the answer is then a plain
  // false.
  for (const QString& folder :
       {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/no/such/folder/here")}) {
    EXPECT_FALSE(isOnLocalDisk(folder)) << folder.toStdString();
  }
  // Memory is a local disk wherever it is mounted.
  if (QFileInfo(QStringLiteral("/dev/shm")).isDir()) {
    EXPECT_TRUE(isOnLocalDisk(QStringLiteral("/dev/shm")));
  }
}

}  // namespace
}  // namespace bryndle
