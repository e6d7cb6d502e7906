#include "util/native/file_saver.h"

#include "file_saver/saver_test_support.h"
#include "util/native/file_name_rules.h"
#include "util/native/file_save_error.h"
#include "util/native/saving_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <numeric>

#include <sched.h>
#include <sys/mount.h>

namespace bryndle {
namespace {

using test::errorText;
using test::runTask;
using test::writeAll;

// What the writers of one test did, counted on the saver's thread.
struct WriterLog {
  std::atomic<int> flushes{0};
  std::atomic<int> writes{0};
  std::atomic<qint64> bytes{0};
};

// Writes to the disk like the real writer, counts, and runs out of space after
// `capacity` bytes when one is given.
class CountingWriter : public LocalFileWriter {
 public:
  CountingWriter(std::shared_ptr<WriterLog> log, qint64 capacity)
      : log_(std::move(log)), capacity_(capacity) {}

  bool write(const QByteArray& data) override {
    ++log_->writes;
    if (capacity_ >= 0 && log_->bytes + data.size() > capacity_) {
      // The part that fits reaches the disk, as on a real full disk.
      LocalFileWriter::write(data.left(capacity_ - log_->bytes));
      log_->bytes = capacity_;
      full_ = true;
      return false;
    }
    log_->bytes += data.size();
    return LocalFileWriter::write(data);
  }
  bool flush() override {
    ++log_->flushes;
    return LocalFileWriter::flush();
  }
  QString errorString() const override {
    return full_ ? QStringLiteral("No space left on device") : LocalFileWriter::errorString();
  }

 private:
  std::shared_ptr<WriterLog> log_;
  qint64 capacity_;
  bool full_ = false;
};

QByteArray pattern(qsizetype size) {
  QByteArray data(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return data;
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

class FileSaverTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    ASSERT_TRUE(QDir().mkpath(destination()));
  }

  QString destination() const { return root_.path() + QStringLiteral("/dest"); }

  std::unique_ptr<SavingFile> open(FileSaver& saver, const QString& name,
                                   std::exception_ptr* error = nullptr,
                                   FileSaveRequest request = {}) {
    request.destination = request.destination.isEmpty() ? destination() : request.destination;
    request.name = name;
    auto file = runTask(saver.open(std::move(request)), error);
    return file ? std::move(*file) : nullptr;
  }

  // Saves `data` under `name` and answers the final path, or the empty text on failure.
  QString save(FileSaver& saver, const QString& name, const QByteArray& data) {
    auto file = open(saver, name);
    if (!file || !writeAll(*file, data)) return {};
    std::exception_ptr error;
    runTask(file->finish(), &error);
    if (error) return {};
    return file->path();
  }

  // Every entry below the temporary root that is not the destination or inside it.
  QStringList entriesOutsideDestination() const {
    QStringList outside;
    QDirIterator it(root_.path(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
      const QString path = it.next();
      if (path != destination()) outside.append(path);
    }
    return outside;
  }

  QStringList entriesInDestination() const {
    QStringList entries;
    QDirIterator it(destination(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) entries.append(QDir(destination()).relativeFilePath(it.next()));
    entries.sort();
    return entries;
  }

  QTemporaryDir root_;
};

struct HostileCase {
  QString name;
  QString savedAs;  // relative to the destination; empty when the name must be refused
};

void PrintTo(const HostileCase& value, std::ostream* out) {
  *out << testing::PrintToString(value.name.toStdString());
}

class HostileNameTest : public FileSaverTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileNameTest, NeverWritesOutsideTheDestination) {
  FileSaver saver;
  std::exception_ptr error;
  auto file = open(saver, GetParam().name, &error);

  if (GetParam().savedAs.isEmpty()) {
    EXPECT_EQ(errorText(error), QStringLiteral("Path traversal detected"));
    EXPECT_TRUE(entriesInDestination().isEmpty());
  } else {
    ASSERT_TRUE(file) << errorText(error).toStdString();
    ASSERT_TRUE(writeAll(*file, QByteArrayLiteral("payload")));
    runTask(file->finish(), &error);
    ASSERT_FALSE(error) << errorText(error).toStdString();
    EXPECT_EQ(QDir(destination()).relativeFilePath(file->path()), GetParam().savedAs);
    const QString canonical = QFileInfo(file->path()).canonicalFilePath();
    EXPECT_TRUE(isInsideFolder(QFileInfo(destination()).canonicalFilePath(), canonical));
    EXPECT_EQ(readFile(canonical), QByteArrayLiteral("payload"));
    EXPECT_LE(file->fileName().toUtf8().size(), kMaxFileNameBytes);
  }
  EXPECT_EQ(entriesOutsideDestination(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNameTest,
    testing::Values(
        HostileCase{QStringLiteral("../evil.txt"), {}},
        HostileCase{QStringLiteral("../../evil.exe"), {}}, HostileCase{QStringLiteral("../"), {}},
        HostileCase{QStringLiteral("sub/../../x"), {}},
        HostileCase{QStringLiteral("..\\..\\evil.exe"), {}},
        HostileCase{QStringLiteral("a/b/..\\../..\\x"), {}},
        HostileCase{QString::fromUtf8("sub\0/../../x", 12), {}},
        HostileCase{QStringLiteral("C:/Windows/evil.dll"), {}},
        HostileCase{QStringLiteral("C:\\evil.exe"), {}},
        HostileCase{QStringLiteral("/etc/passwd"), QStringLiteral("etc/passwd")},
        HostileCase{QStringLiteral("/evil.txt"), QStringLiteral("evil.txt")},
        HostileCase{QStringLiteral("\\\\server\\share\\x"), QStringLiteral("server/share/x")},
        HostileCase{QStringLiteral("sub/../x"), QStringLiteral("x")},
        HostileCase{QString::fromUtf8("a\0b.txt", 7), QStringLiteral("a_b.txt")},
        HostileCase{QString::fromUtf8("\0", 1), QStringLiteral("_")},
        HostileCase{QStringLiteral("line\nbreak\r\x1b[31m.txt"),
                    QStringLiteral("line_break__[31m.txt")},
        HostileCase{QString::fromUtf8("photo\u202egnp.scr"), QStringLiteral("photo_gnp.scr")},
        HostileCase{QString::fromUtf8("\u2067evil\u2069/\u200bx\u200e.txt"),
                    QStringLiteral("_evil_/_x_.txt")},
        HostileCase{QStringLiteral("\uFEFFBOM\u2060.txt"), QStringLiteral("_BOM_.txt")},
        HostileCase{QStringLiteral("."), QStringLiteral("_")},
        HostileCase{QStringLiteral(".."), QStringLiteral("_")},
        HostileCase{QStringLiteral("..."), QStringLiteral("_")},
        HostileCase{QStringLiteral("sub/.."), QStringLiteral("sub/_")},
        HostileCase{QStringLiteral("CON"), QStringLiteral("_")},
        HostileCase{QStringLiteral("prn.txt"), QStringLiteral("_.txt")},
        HostileCase{QStringLiteral("aux/nul.txt"), QStringLiteral("_/_.txt")},
        HostileCase{QStringLiteral("stream:$DATA/x"), QStringLiteral("stream_$DATA/x")},
        HostileCase{QString(300, QChar(0x00E9)) + QStringLiteral(".txt"),
                    QString(127, QChar(0x00E9))},
        HostileCase{QString(300, QChar(0x00E9)) + QStringLiteral("/f"),
                    QString(127, QChar(0x00E9)) + QStringLiteral("/f")}));

TEST_F(FileSaverTest, CreatesTheSubFoldersANameAsksFor) {
  FileSaver saver;
  const QString path = save(saver, QStringLiteral("docs/2024/a.txt"), QByteArrayLiteral("x"));
  EXPECT_EQ(path, destination() + QStringLiteral("/docs/2024/a.txt"));
  EXPECT_TRUE(QFileInfo(destination() + QStringLiteral("/docs/2024")).isDir());
}

TEST_F(FileSaverTest, ASubFolderThatWentBetweenTwoFilesIsMadeAgain) {
  FileSaver saver;
  EXPECT_FALSE(save(saver, QStringLiteral("docs/a.txt"), QByteArrayLiteral("a")).isEmpty());
  // The saver knows the folder now; the user deletes it (and makes a file of its name in
  // another round) before the next file of the folder arrives.
  ASSERT_TRUE(QDir(destination() + QStringLiteral("/docs")).removeRecursively());
  EXPECT_EQ(save(saver, QStringLiteral("docs/b.txt"), QByteArrayLiteral("b")),
            destination() + QStringLiteral("/docs/b.txt"));
  EXPECT_EQ(save(saver, QStringLiteral("docs/c.txt"), QByteArrayLiteral("c")),
            destination() + QStringLiteral("/docs/c.txt"));
  EXPECT_EQ(entriesInDestination(),
            (QStringList{QStringLiteral("docs"), QStringLiteral("docs/b.txt"),
                         QStringLiteral("docs/c.txt")}));
  ASSERT_TRUE(QDir(destination() + QStringLiteral("/docs")).removeRecursively());
  QFile blocker(destination() + QStringLiteral("/docs"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Tried again once, then it fails as it did before the saver knew the folder.
  EXPECT_TRUE(save(saver, QStringLiteral("docs/d.txt"), QByteArrayLiteral("d")).isEmpty());
  EXPECT_TRUE(QFileInfo(destination() + QStringLiteral("/docs")).isFile());
}

TEST_F(FileSaverTest, TakenNamesGetTheNextFreeCounter) {
  FileSaver saver;
  const auto savedName = [&](const QString& name) {
    return QFileInfo(save(saver, name, QByteArrayLiteral("x"))).fileName();
  };
  EXPECT_EQ(savedName(QStringLiteral("a.txt")), QStringLiteral("a.txt"));
  EXPECT_EQ(savedName(QStringLiteral("a.txt")), QStringLiteral("a (2).txt"));
  EXPECT_EQ(savedName(QStringLiteral("a (2).txt")), QStringLiteral("a (3).txt"));
  EXPECT_EQ(savedName(QStringLiteral("a.txt")), QStringLiteral("a (4).txt"));
  EXPECT_EQ(savedName(QStringLiteral("Photo.JPG")), QStringLiteral("Photo.JPG"));
  EXPECT_EQ(savedName(QStringLiteral("Photo.JPG")), QStringLiteral("Photo (2).jpg"));
  EXPECT_EQ(savedName(QStringLiteral("README")), QStringLiteral("README"));
  EXPECT_EQ(savedName(QStringLiteral("README")), QStringLiteral("README (2)"));
  // A folder of that name counts as taken too.
  ASSERT_TRUE(QDir().mkpath(destination() + QStringLiteral("/b.txt")));
  EXPECT_EQ(savedName(QStringLiteral("b.txt")), QStringLiteral("b (2).txt"));
}

// The name is composed before the free-name search, so a decomposed twin of a saved name is
// numbered, whether the saver's thread or the small-file path writes it.
TEST_F(FileSaverTest, ADecomposedTwinOfASavedNameGetsTheNextCounter) {
  const QString composed = QString::fromUtf8("caf\u00e9.txt");
  const QString decomposed = QString::fromUtf8("cafe\u0301.txt");
  FileSaver saver;
  EXPECT_EQ(QFileInfo(save(saver, composed, QByteArrayLiteral("1"))).fileName(), composed);
  EXPECT_EQ(QFileInfo(save(saver, decomposed, QByteArrayLiteral("2"))).fileName(),
            QString::fromUtf8("caf\u00e9 (2).txt"));

  std::unique_ptr<SavingFile> small = saver.start({destination(), decomposed, {}, {}, {}});
  ASSERT_TRUE(writeAll(*small, QByteArrayLiteral("3")));
  std::exception_ptr error;
  runTask(small->finish(), &error);
  ASSERT_FALSE(error) << errorText(error).toStdString();
  EXPECT_EQ(small->fileName(), QString::fromUtf8("caf\u00e9 (3).txt"));

  // In name order: " (" sorts before ".".
  EXPECT_EQ(entriesInDestination(),
            (QStringList{QString::fromUtf8("caf\u00e9 (2).txt"),
                         QString::fromUtf8("caf\u00e9 (3).txt"), composed}));
}

TEST_F(FileSaverTest, ALongTakenNameStaysWithinTheLimitWhenNumbered) {
  FileSaver saver;
  const QString name = QString(200, QChar(0x0436)) + QStringLiteral(".txt");
  const QString first = save(saver, name, QByteArrayLiteral("1"));
  const QString second = save(saver, name, QByteArrayLiteral("2"));
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  EXPECT_NE(first, second);
  EXPECT_LE(QFileInfo(second).fileName().toUtf8().size(), kMaxFileNameBytes);
  EXPECT_TRUE(second.endsWith(QStringLiteral(" (2)")));
}

TEST_F(FileSaverTest, TwoUploadsOfOneNameNeverShareAFile) {
  FileSaver saver;
  auto firstTask = saver.open({destination(), QStringLiteral("same.bin"), {}, {}, {}});
  auto secondTask = saver.open({destination(), QStringLiteral("same.bin"), {}, {}, {}});
  auto first = runTask(std::move(firstTask));
  auto second = runTask(std::move(secondTask));
  ASSERT_TRUE(first && *first);
  ASSERT_TRUE(second && *second);
  EXPECT_NE((*first)->path(), (*second)->path());

  ASSERT_TRUE(writeAll(**first, QByteArrayLiteral("first")));
  ASSERT_TRUE(writeAll(**second, QByteArrayLiteral("second")));
  runTask((*second)->finish());
  runTask((*first)->finish());
  EXPECT_EQ(readFile((*first)->path()), QByteArrayLiteral("first"));
  EXPECT_EQ(readFile((*second)->path()), QByteArrayLiteral("second"));
}

TEST_F(FileSaverTest, NeverOpensOrFollowsWhatIsAlreadyThere) {
  QFile existing(destination() + QStringLiteral("/keep.txt"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("original");
  existing.close();
  const QString outsideTarget = root_.path() + QStringLiteral("/outside.txt");
  ASSERT_TRUE(QFile::link(outsideTarget, destination() + QStringLiteral("/link.txt")));

  FileSaver saver;
  EXPECT_EQ(QFileInfo(save(saver, QStringLiteral("keep.txt"), "new")).fileName(),
            QStringLiteral("keep (2).txt"));
  EXPECT_EQ(QFileInfo(save(saver, QStringLiteral("link.txt"), "new")).fileName(),
            QStringLiteral("link (2).txt"));
  EXPECT_EQ(readFile(destination() + QStringLiteral("/keep.txt")), QByteArrayLiteral("original"));
  EXPECT_FALSE(QFileInfo::exists(outsideTarget));
}

TEST_F(FileSaverTest, AbortDeletesThePartialFile) {
  FileSaver saver;
  auto file = open(saver, QStringLiteral("partial.bin"));
  ASSERT_TRUE(file);
  ASSERT_TRUE(writeAll(*file, pattern(3 * 1024 * 1024)));
  file->abort();
  std::exception_ptr error;
  runTask(file->finish(), &error);
  EXPECT_TRUE(error);
  EXPECT_TRUE(test::processEventsUntil([&] { return entriesInDestination().isEmpty(); }));
}

TEST_F(FileSaverTest, AFileGivenUpWithoutFinishingIsDeleted) {
  FileSaver saver;
  auto file = open(saver, QStringLiteral("dropped.bin"));
  ASSERT_TRUE(file);
  ASSERT_TRUE(writeAll(*file, pattern(100000)));
  file.reset();
  EXPECT_TRUE(test::processEventsUntil([&] { return entriesInDestination().isEmpty(); }));
}

TEST_F(FileSaverTest, StoppingTheSaverDeletesFilesStillBeingWritten) {
  std::unique_ptr<SavingFile> file;
  {
    FileSaver saver;
    file = open(saver, QStringLiteral("unfinished.bin"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(writeAll(*file, pattern(2 * 1024 * 1024)));
  }
  EXPECT_TRUE(entriesInDestination().isEmpty());
  EXPECT_TRUE(file->hasFailed());
  EXPECT_FALSE(file->write(QByteArrayLiteral("more")));
}

TEST_F(FileSaverTest, AFullDiskFailsTheFileAndDeletesIt) {
  auto log = std::make_shared<WriterLog>();
  FileSaver saver([log] { return std::make_unique<CountingWriter>(log, 1536 * 1024); },
                  [] { return qint64(0); });
  auto file = open(saver, QStringLiteral("big.bin"));
  ASSERT_TRUE(file);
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
  EXPECT_EQ(failed.count(), 1);
  EXPECT_TRUE(entriesInDestination().isEmpty());
}

TEST_F(FileSaverTest, AFailureWakesAReaderThatWaitsForAFlush) {
  auto log = std::make_shared<WriterLog>();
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
  ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  const QByteArray mountPoint = QFile::encodeName(destination());
  if (mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  {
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
  EXPECT_EQ(umount2(mountPoint.constData(), MNT_DETACH), 0);
}

TEST_F(FileSaverTest, AnUnusableDestinationFailsWithoutTouchingIt) {
  const QString notAFolder = root_.path() + QStringLiteral("/plain-file");
  QFile plain(notAFolder);
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.write("content");
  plain.close();

  FileSaver saver;
  for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("sub/a.txt")}) {
    FileSaveRequest request;
    request.destination = notAFolder;
    std::exception_ptr error;
    EXPECT_FALSE(open(saver, name, &error, request));
    EXPECT_TRUE(errorText(error).startsWith(QStringLiteral("Could not create file ") + notAFolder +
                                            QLatin1Char('/')))
        << errorText(error).toStdString();
  }
  EXPECT_EQ(readFile(notAFolder), QByteArrayLiteral("content"));
}

TEST_F(FileSaverTest, FlushesEveryTenMebibytesAndAtTheEnd) {
  auto log = std::make_shared<WriterLog>();
  FileSaver saver([log] { return std::make_unique<CountingWriter>(log, -1); },
                  [] { return qint64(0); });
  auto file = open(saver, QStringLiteral("25MiB.bin"));
  ASSERT_TRUE(file);
  QSignalSpy ready(file.get(), &SavingFile::readyForMore);

  const QByteArray data = pattern(25 * 1024 * 1024);
  ASSERT_TRUE(writeAll(*file, data));
  EXPECT_EQ(ready.count(), 2);  // the reader was paused at 10 and at 20 MiB
  EXPECT_EQ(log->flushes, 2);
  runTask(file->finish());
  EXPECT_EQ(log->flushes, 3);
  // 64 KiB chunks reach the disk gathered into blocks of a mebibyte.
  EXPECT_LE(log->writes, 26);
  EXPECT_EQ(readFile(file->path()), data);
}

TEST_F(FileSaverTest, ChunksOfMixedSizesArriveInTheirOrder) {
  auto log = std::make_shared<WriterLog>();
  FileSaver saver([log] { return std::make_unique<CountingWriter>(log, -1); },
                  [] { return qint64(0); });
  auto file = open(saver, QStringLiteral("mixed.bin"));
  ASSERT_TRUE(file);
  // Small chunks are gathered, large ones are kept as they came: each after what came before.
  const qsizetype kept = FileSaver::kKeptChunkBytes;
  const qsizetype block = FileSaver::kWriteBlockBytes;
  const qsizetype sizes[] = {1000, kept, 7, kept - 1, 5, block, 300, 2 * block, 1};
  const QByteArray data =
      pattern(std::accumulate(std::begin(sizes), std::end(sizes), qsizetype(0)));
  qsizetype at = 0;
  for (const qsizetype size : sizes) {
    if (!file->write(data.mid(at, size))) {
      ASSERT_TRUE(runTask(file->waitUntilReady()).value_or(false));
    }
    at += size;
  }
  runTask(file->finish());
  EXPECT_EQ(readFile(file->path()), data);
  EXPECT_EQ(log->bytes, data.size());
}

TEST_F(FileSaverTest, ReportsProgressAtMostEveryHundredMillisecondsAndAtTheEnd) {
  qint64 now = 0;
  FileSaver saver([] { return std::make_unique<LocalFileWriter>(); }, [&now] { return now; });
  QList<qint64> reports;
  FileSaveRequest request;
  request.onProgress = [&reports](qint64 written) { reports.append(written); };
  auto file = open(saver, QStringLiteral("progress.bin"), nullptr, request);
  ASSERT_TRUE(file);

  for (const qint64 time : {0, 50, 99, 100, 150, 199, 200, 350}) {
    now = time;
    file->write(QByteArrayLiteral("x"));
  }
  runTask(file->finish());
  EXPECT_EQ(reports, (QList<qint64>{4, 7, 8, 8}));
}

TEST_F(FileSaverTest, AnEmptyBodyMakesAnEmptyFileAndOneReport) {
  FileSaver saver;
  QList<qint64> reports;
  FileSaveRequest request;
  request.onProgress = [&reports](qint64 written) { reports.append(written); };
  auto file = open(saver, QStringLiteral("empty.txt"), nullptr, request);
  ASSERT_TRUE(file);
  runTask(file->finish());
  EXPECT_TRUE(QFileInfo(file->path()).isFile());
  EXPECT_EQ(QFileInfo(file->path()).size(), 0);
  EXPECT_EQ(reports, QList<qint64>{0});
}

TEST_F(FileSaverTest, AppliesTheSendersFileTimes) {
  const QDateTime modified(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
  const QDateTime accessed(QDate(2022, 8, 9), QTime(10, 11, 12), Qt::UTC);
  FileSaver saver;
  FileSaveRequest request;
  request.lastModified = modified;
  request.lastAccessed = accessed;
  auto file = open(saver, QStringLiteral("dated.txt"), nullptr, request);
  ASSERT_TRUE(file);
  ASSERT_TRUE(writeAll(*file, QByteArrayLiteral("dated")));
  runTask(file->finish());

  // Checked before anything reads the file, which could move its access time.
  const QFileInfo info(file->path());
  EXPECT_EQ(info.lastModified().toUTC(), modified);
  EXPECT_EQ(info.fileTime(QFileDevice::FileAccessTime).toUTC(), accessed);
}

TEST_F(FileSaverTest, AppliesEitherFileTimeAloneAndLeavesTheOther) {
  const QDateTime early(QDate(1969, 12, 31), QTime(23, 59, 58, 500), Qt::UTC);
  const QDateTime late(QDate(2023, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
  struct Case {
    std::optional<QDateTime> modified;
    std::optional<QDateTime> accessed;
  };
  const std::array cases{Case{late, std::nullopt}, Case{std::nullopt, late}, Case{early, late},
                         Case{late, early}};
  FileSaver saver;
  int index = 0;
  for (const Case& test : cases) {
    FileSaveRequest request;
    request.lastModified = test.modified;
    request.lastAccessed = test.accessed;
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);
    auto file = open(saver, QStringLiteral("t%1.txt").arg(index++), nullptr, request);
    ASSERT_TRUE(file);
    ASSERT_TRUE(writeAll(*file, QByteArrayLiteral("t")));
    runTask(file->finish());
    const QFileInfo info(file->path());
    const QDateTime modified = info.lastModified().toUTC();
    const QDateTime accessed = info.fileTime(QFileDevice::FileAccessTime).toUTC();
    // A time the sender did not give stays the one the file got when it was written.
    EXPECT_EQ(modified, test.modified.value_or(modified)) << index;
    EXPECT_EQ(accessed, test.accessed.value_or(accessed)) << index;
    EXPECT_GE(modified, test.modified.value_or(before)) << index;
    EXPECT_GE(accessed, test.accessed.value_or(before)) << index;
  }
}

// Files that are started without waiting for them to exist: the body and the finish go with
// the creation, so a small file is created, written and closed in one message to the saver.
struct StartedCase {
  const char* name;
  qsizetype size;
};

class StartedFileTest : public FileSaverTest, public testing::WithParamInterface<StartedCase> {};

TEST_P(StartedFileTest, ArrivesWholeUnderItsFreeNameAndTellsItsPathOnce) {
  const auto log = std::make_shared<WriterLog>();
  std::atomic<int> created{0};
  FileSaver saver(
      [log, &created] {
        ++created;
        return std::make_unique<CountingWriter>(log, -1);
      },
      [] { return qint64(0); });
  ASSERT_FALSE(save(saver, QStringLiteral("taken.bin"), QByteArrayLiteral("x")).isEmpty());
  const int createdBefore = created;

  const QDateTime modified(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
  FileSaveRequest request;
  request.destination = destination();
  request.name = QStringLiteral("taken.bin");
  request.lastModified = modified;
  std::unique_ptr<SavingFile> file = saver.start(std::move(request));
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
    std::unique_ptr<SavingFile> aborted =
        saver.start({destination(), QStringLiteral("a.bin"), {}, {}, {}});
    ASSERT_TRUE(writeAll(*aborted, pattern(1000)));
    aborted->abort();
    std::exception_ptr error;
    runTask(aborted->finish(), &error);
    EXPECT_TRUE(error);
    std::unique_ptr<SavingFile> dropped =
        saver.start({destination(), QStringLiteral("b.bin"), {}, {}, {}});
    ASSERT_TRUE(writeAll(*dropped, pattern(1000)));
  }
  // A file saved after them has passed through the saver's thread behind anything they sent.
  ASSERT_FALSE(save(saver, QStringLiteral("c.bin"), QByteArrayLiteral("c")).isEmpty());
  EXPECT_EQ(created, 1);
  EXPECT_EQ(entriesInDestination(), QStringList{QStringLiteral("c.bin")});
}

TEST_F(FileSaverTest, AStartedFileGivenUpAfterItsFirstBlockIsDeleted) {
  FileSaver saver;
  std::unique_ptr<SavingFile> file =
      saver.start({destination(), QStringLiteral("big.bin"), {}, {}, {}});
  ASSERT_TRUE(writeAll(*file, pattern(2 * FileSaver::kWriteBlockBytes)));
  file->abort();
  EXPECT_TRUE(test::processEventsUntil([&] { return entriesInDestination().isEmpty(); }));
  ASSERT_FALSE(save(saver, QStringLiteral("after.bin"), QByteArrayLiteral("x")).isEmpty());
  EXPECT_EQ(entriesInDestination(), QStringList{QStringLiteral("after.bin")});
}

TEST_F(FileSaverTest, AStartedFileWithAHostileNameFailsAtItsFinishAndWritesNothing) {
  FileSaver saver;
  std::unique_ptr<SavingFile> file =
      saver.start({destination(), QStringLiteral("../../escape.txt"), {}, {}, {}});
  QSignalSpy failed(file.get(), &SavingFile::failed);
  QSignalSpy opened(file.get(), &SavingFile::opened);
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
  bool destinationKnown;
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
  FileSaver saver([now, delayMs] { return std::make_unique<SlowWriter>(now, *delayMs); },
                  [now] { return now->load(); });
  int saved = 0;
  // Whether the next small file is saved within its finish.
  const auto savedHere = [&] {
    std::unique_ptr<SavingFile> file =
        saver.start({destination(), QStringLiteral("f%1.bin").arg(++saved), {}, {}, {}});
    EXPECT_TRUE(file->write(QByteArrayLiteral("data")));
    QCoro::Task<void> finish = file->finish();
    const bool ready = finish.isReady();
    std::exception_ptr error;
    runTask(std::move(finish), &error);
    EXPECT_FALSE(error) << errorText(error).toStdString();
    return ready;
  };
  EXPECT_FALSE(savedHere());  // the first file finds the destination on a local disk
  EXPECT_TRUE(savedHere());
  *delayMs = FileSaver::kSlowSaveMs;  // as slow as is still quick
  EXPECT_TRUE(savedHere());
  *delayMs = FileSaver::kSlowSaveMs + 1;
  EXPECT_TRUE(savedHere());  // slow, and so the last for a while
  *delayMs = 0;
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
    FileSaver saver([log] { return std::make_unique<CountingWriter>(log, 100); },
                    [] { return qint64(0); });
    const QString first = save(saver, QStringLiteral("first.bin"), QByteArrayLiteral("x"));
    ASSERT_FALSE(first.isEmpty()) << test.what;
    std::unique_ptr<SavingFile> file = saver.start({destination(), test.name, {}, {}, {}});
    QSignalSpy failed(file.get(), &SavingFile::failed);
    QSignalSpy opened(file.get(), &SavingFile::opened);
    file->write(pattern(1000));
    QCoro::Task<void> finish = file->finish();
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
    ASSERT_TRUE(QFile::remove(first));
  }
}

TEST(LocalDiskTest, FileSystemsOfTheKernelOrOfNoFolderAreNotLocalDisks) {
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
