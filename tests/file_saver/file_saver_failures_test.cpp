/*
 * Drives a FileSaver into the ways a save can end badly and checks what is left on disk and what
 * the caller is told. A test opens a file through the fixture, writes to it and then aborts, drops
 * or finishes it, or destroys the saver. An error from opening or finishing arrives as an
 * exception pointer, while a failure during the body shows as a false write result and in
 * hasFailed(). Full disks are played by a writer with a byte limit and, where the system permits
 * it, by a tiny real file system.
 */
#include "util/native/file_saver.h"

#include "file_saver/file_saver_fixture.h"
#include "util/native/saving_file.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>

// Files given up or failed: nothing of them stays behind.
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

TEST_F(FileSaverTest, AbortDeletesThePartialFile) {
  FileSaver saver;
  auto file = open(saver, QStringLiteral("partial.bin"));
  ASSERT_TRUE(file);
  ASSERT_TRUE(writeAll(*file, pattern(3 * 1024 * 1024)));
  file->abort();
  std::exception_ptr error;
  // Finishing after an abort must report an error, so that a caller cannot take the file for
  // saved.
  runTask(file->finish(), &error);
  EXPECT_TRUE(error);
  // The file need not be gone when finish() returns, so events are processed until the folder is
  // empty.
  EXPECT_TRUE(test::processEventsUntil([&] { return entriesInDestination().isEmpty(); }));
}

TEST_F(FileSaverTest, AFileGivenUpWithoutFinishingIsDeleted) {
  FileSaver saver;
  auto file = open(saver, QStringLiteral("dropped.bin"));
  ASSERT_TRUE(file);
  ASSERT_TRUE(writeAll(*file, pattern(100000)));
  // Destroying the handle without abort() or finish() must be enough to start the deletion.
  file.reset();
  EXPECT_TRUE(test::processEventsUntil([&] { return entriesInDestination().isEmpty(); }));
}

TEST_F(FileSaverTest, StoppingTheSaverDeletesFilesStillBeingWritten) {
  // Declared outside the block so that the handle outlives the saver.
  std::unique_ptr<SavingFile> file;
  {
    FileSaver saver;
    file = open(saver, QStringLiteral("unfinished.bin"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(writeAll(*file, pattern(2 * 1024 * 1024)));
  }
  // Checked without processing events: the saver's destructor must have deleted the file by the
  // time it returns.
  EXPECT_TRUE(entriesInDestination().isEmpty());
  EXPECT_TRUE(file->hasFailed());
  // A write after the saver is gone has to be refused, not passed on to it.
  EXPECT_FALSE(file->write(QByteArrayLiteral("more")));
}

TEST_F(FileSaverTest, AFullDiskFailsTheFileAndDeletesIt) {
  auto log = std::make_shared<WriterLog>();
  // The writer runs out of space after 1.5 MiB, well within the 4 MiB written below.
  FileSaver saver([log] { return std::make_unique<CountingWriter>(log, 1536 * 1024); },
                  [] { return qint64(0); });
  auto file = open(saver, QStringLiteral("big.bin"));
  ASSERT_TRUE(file);
  // Connected before the first write, since a signal sent earlier would not be counted.
  QSignalSpy failed(file.get(), &SavingFile::failed);

  // The failure may reach the reader during the body or only at its end.
  writeAll(*file, pattern(4 * 1024 * 1024));
  std::exception_ptr error;
  runTask(file->finish(), &error);
  // The text names the file that failed.
  EXPECT_TRUE(errorText(error).startsWith(QStringLiteral("Could not write file ") + destination()))
      << errorText(error).toStdString();
  EXPECT_TRUE(errorText(error).endsWith(QStringLiteral("big.bin: No space left on device")))
      << errorText(error).toStdString();
  EXPECT_TRUE(file->hasFailed());
  // The failure can be noticed both while writing and while finishing, yet it is announced once.
  EXPECT_EQ(failed.count(), 1);
  EXPECT_TRUE(entriesInDestination().isEmpty());
}

TEST_F(FileSaverTest, AFailureWakesAReaderThatWaitsForAFlush) {
  auto log = std::make_shared<WriterLog>();
  // The limit must stay below the 20 MiB at which the reader starts to wait; otherwise the flush
  // could succeed and nothing would test the wake-up.
  FileSaver saver([log] { return std::make_unique<CountingWriter>(log, 12 * 1024 * 1024); },
                  [] { return qint64(0); });
  auto file = open(saver, QStringLiteral("paused.bin"));
  ASSERT_TRUE(file);
  // The flush asked for at 20 MiB never comes: the disk fills at 12 MiB.
  EXPECT_FALSE(writeAll(*file, pattern(25 * 1024 * 1024)));
  EXPECT_TRUE(file->hasFailed());
  EXPECT_TRUE(entriesInDestination().isEmpty());
}

TEST_F(FileSaverTest, ARealFullDiskFailsTheFileAndDeletesIt) {
  // A tiny tmpfs over the destination, in a mount namespace private to this thread (and the
  // saver's thread, which it starts afterwards); nobody else sees it.
  if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace: " << std::strerror(errno);
  // A new namespace can still share mount events with the old one. Making all mounts private first
  // keeps the tmpfs below from appearing outside.
  ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  const QByteArray mountPoint = QFile::encodeName(destination());
  if (mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  {
    // Lives in its own block so that its thread starts after the mount and the saver is gone
    // before the unmount.
    FileSaver saver;
    auto file = open(saver, QStringLiteral("too-big.bin"));
    ASSERT_TRUE(file);
    writeAll(*file, pattern(4 * 1024 * 1024));
    std::exception_ptr error;
    runTask(file->finish(), &error);
    EXPECT_TRUE(errorText(error).contains(QStringLiteral("No space left on device")))
        << errorText(error).toStdString();
    EXPECT_TRUE(entriesInDestination().isEmpty());

    // The space is back: the next file fits.
    EXPECT_FALSE(save(saver, QStringLiteral("small.txt"), QByteArrayLiteral("fits")).isEmpty());
  }
  // MNT_DETACH takes the mount out of the tree at once, even if something still holds it open.
  EXPECT_EQ(umount2(mountPoint.constData(), MNT_DETACH), 0);
}

TEST_F(FileSaverTest, AnUnusableDestinationFailsWithoutTouchingIt) {
  const QString notAFolder = root_.path() + QStringLiteral("/plain-file");
  QFile plain(notAFolder);
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.write("content");
  plain.close();

  FileSaver saver;
  // The first name needs just a file, the second a folder as well; both must fail with the same
  // kind of message.
  for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("sub/a.txt")}) {
    FileSaveRequest request;
    request.destination = notAFolder;
    std::exception_ptr error;
    EXPECT_FALSE(open(saver, name, &error, request));
    EXPECT_TRUE(errorText(error).startsWith(QStringLiteral("Could not create file ") + notAFolder +
                                            QLatin1Char('/')))
        << errorText(error).toStdString();
  }
  // A regular file stands where the folder should be, and it must be neither replaced nor emptied.
  EXPECT_EQ(readFile(notAFolder), QByteArrayLiteral("content"));
}

}  // namespace
}  // namespace bryndle
