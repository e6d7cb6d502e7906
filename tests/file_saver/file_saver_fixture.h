#pragma once

// The fixture and writers that the file saver's tests share.

#include "file_saver/saver_test_support.h"
#include "util/native/file_saver.h"
#include "util/native/file_writer.h"
#include "util/native/saving_file.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace bryndle::test {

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

inline QByteArray pattern(qsizetype size) {
  QByteArray data(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return data;
}

inline QByteArray readFile(const QString& path) {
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

}  // namespace bryndle::test
