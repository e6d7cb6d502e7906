/*
 * Checks how unfinished files are named and how those names serve to clean up after a process that
 * died. The first test works on the name functions alone; the others put files in place through a
 * FileSaver, by hand or by a killed child process, and then call removeLeftovers. The process id
 * inside the name decides: a leftover goes only when that process has ended. A small save follows
 * the removal before the folder is examined, because it is handled later on the same thread and
 * its return shows that the removal is over.
 */
#include "util/native/file_saver.h"

#include "common/util/file_name_counter.h"
#include "file_saver/safe_save_fixture.h"
#include "file_saver/saver_test_support.h"
#include "util/native/file_name_rules.h"
#include "util/native/file_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <array>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

// Our temporary names, what a run that died leaves under them or without one, and their
// removal at the next start.
namespace bryndle {
namespace {

using test::contentOf;
using test::endedProcessId;
using test::everyNaming;
using test::makeFile;
using test::Naming;
using test::namingName;
using test::noise;
using test::runTask;
using test::SafeSaveTest;

// Builds names at the edges of both numbers, process ids from 1 to 2147483647 and unique parts
// from all zero bits to all one bits, and reads the process back. legalFileName has to leave such
// a name alone, since a changed one might no longer match the pattern.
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
  // Near misses, among them 15 and 17 digits instead of 16, a process with a leading zero, an
  // upper-case digit and a counter before the suffix. Loosening the pattern for one of them would
  // let removeLeftovers delete a file that is not ours.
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

// The peer picks a name that matches the pattern and whose process has ended, so stored unchanged
// it would be deleted by the next removeLeftovers. Saving it under count 2 takes it out of the
// pattern.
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
  // Takes the unique part as text, not as a number like temporaryFileName, so the table can also
  // hold an upper-case one that must not match.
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
        // A recursive removal would take this file along, so it is read again at the end.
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
  // One folder is named twice, with and without a trailing slash, and an empty path is passed as
  // well; neither may disturb the rest. The root itself is not listed, so the leftover lying
  // directly in it stays.
  saver.removeLeftovers({destination(), destination() + u'/', other, QString()});
  // Saved behind the removal, on the saver's thread.
  ASSERT_FALSE(save(saver, QStringLiteral("after.txt"), QByteArrayLiteral("x")).isEmpty());

  for (const Entry& entry : table) {
    // exists() follows links and is false for a dangling one, so isSymLink() has to be asked as
    // well.
    const QFileInfo info(root_.path() + u'/' + entry.path);
    EXPECT_EQ(info.exists() || info.isSymLink(), !entry.removed) << entry.path.toStdString();
  }
  EXPECT_EQ(contentOf(outside), QByteArrayLiteral("outside"));
  EXPECT_EQ(contentOf(root_.path() + u'/' + ownFolder + QStringLiteral("/inside.txt")),
            QByteArrayLiteral("inside"));
}

// A process killed half-way through a file, as by kill -9, before it was named: without a name
// nothing at all is left; under our temporary name it is, and the next start removes it.
class KilledWriterTest : public SafeSaveTest, public testing::WithParamInterface<Naming> {};

TEST_P(KilledWriterTest, AWriterKilledHalfWayLeavesNothingTheNextStartKeeps) {
  // Made before the fork, so the child inherits the bytes and the parent can compare them with
  // what is left.
  const QByteArray half = noise(1024 * 1024);
  const pid_t child = ::fork();
  if (child == 0) {
    // Only the writer, in a process of its own that no thread of the test's shares.
    LocalFileWriter writer(GetParam());
    // Carries the child's own process id, so the owner of the name is the process about to be
    // killed and not the test.
    const QString path = destination() + u'/' + temporaryFileName(::getpid(), 1);
    // _exit skips the destructors and exit handlers copied from the test. Status 1 means that the
    // writer failed; 2 is reached only if the signal did not end the process.
    if (writer.createNew(path) != FileWriter::CreateResult::created || !writer.write(half)) {
      ::_exit(1);
    }
    ::raise(SIGKILL);
    ::_exit(2);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  // Reaps the child; until then it would remain as a zombie that still holds its process id.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const QStringList left = entries();
  // With this naming the file has its name from the start, so the whole 1 MiB survives the kill;
  // with the others the folder is empty.
  if (GetParam() == Naming::namedOnly) {
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(isTemporaryFileName(left.constFirst())) << left.constFirst().toStdString();
    EXPECT_EQ(contentOf(at(left.constFirst())), half);
  } else {
    EXPECT_EQ(left, QStringList());
  }
  FileSaver saver;
  saver.removeLeftovers({destination()});
  ASSERT_FALSE(save(saver, QStringLiteral("after.txt"), QByteArrayLiteral("x")).isEmpty());
  EXPECT_EQ(entries(), QStringList{QStringLiteral("after.txt")});
}

INSTANTIATE_TEST_SUITE_P(SafeSaveTest, KilledWriterTest, everyNaming(), namingName);

}  // namespace
}  // namespace bryndle
