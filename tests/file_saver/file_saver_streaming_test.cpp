/*
 * Each test opens a file through the fixture, sends a body with write(), waits for finish() and
 * then looks at what reached the disk. When write() answers false the sender pauses until the file
 * is ready again, which is how the body is held to the pace of the flushes. A CountingWriter
 * without a limit supplies the flush, write and byte counts, while a fixed or hand-moved clock
 * keeps progress reports independent of the machine's speed. File times travel in the request and
 * are read back from the finished file.
 */
#include "util/native/file_saver.h"

#include "file_saver/file_saver_fixture.h"
#include "util/native/saving_file.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <numeric>
#include <optional>

// The body on its way to the disk: flushes, order, progress and the sender's file times.
namespace bryndle {
namespace {

using test::CountingWriter;
using test::FileSaverTest;
using test::pattern;
using test::readFile;
using test::runTask;
using test::writeAll;
using test::WriterLog;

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
  // The finish flushes the last 5 MiB. The bound on writes below is 25 blocks and one to spare,
  // where 64 KiB chunks written singly would make 400.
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
  // Tiny chunks stand between large ones, so a large chunk that overtook the gathered bytes before
  // it would show in the content. The single byte at the end has nothing behind it to push it out.
  const qsizetype sizes[] = {1000, kept, 7, kept - 1, 5, block, 300, 2 * block, 1};
  const QByteArray data =
      pattern(std::accumulate(std::begin(sizes), std::end(sizes), qsizetype(0)));
  qsizetype at = 0;
  for (const qsizetype size : sizes) {
    // False asks the sender to wait but does not reject the chunk: the position moves on either
    // way, and sending it again would duplicate it.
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

  // Each step writes one byte. The fourth arrives at 100 ms and reports 4, the seventh at 200
  // reports 7, and the eighth at 350 reports 8. The finish then reports 8 again, although nothing
  // was added.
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
  // Writing moves the modification time, so the sender's times only survive if they are set after
  // the last byte.
  runTask(file->finish());

  // Checked before anything reads the file, which could move its access time.
  const QFileInfo info(file->path());
  EXPECT_EQ(info.lastModified().toUTC(), modified);
  EXPECT_EQ(info.fileTime(QFileDevice::FileAccessTime).toUTC(), accessed);
}

TEST_F(FileSaverTest, AppliesEitherFileTimeAloneAndLeavesTheOther) {
  // This lies 1.5 seconds before the Unix epoch. Split into seconds and a non-negative fraction it
  // is -2 s and 500 ms, so rounding towards zero would give a wrong time.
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
    // The five seconds leave room for file timestamps that are coarser than the clock or slightly
    // behind it.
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
    // A time that was not given is compared with itself here, so the lower bounds below do the
    // checking for it. The index was already raised when the file was named, so messages count the
    // cases from one.
    EXPECT_EQ(accessed, test.accessed.value_or(accessed)) << index;
    EXPECT_GE(modified, test.modified.value_or(before)) << index;
    EXPECT_GE(accessed, test.accessed.value_or(before)) << index;
  }
}

}  // namespace
}  // namespace bryndle
