#pragma once

// What the tests of crash-safe saving share: files made and read, and a destination of their
// own.

#include "file_saver/saver_test_support.h"
#include "support/event_loop.h"
#include "util/native/file_name_rules.h"
#include "util/native/file_saver.h"
#include "util/native/file_writer.h"
#include "util/native/saving_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

namespace bryndle::test {

using Naming = LocalFileWriter::Naming;

// Each way of naming a file under way, as a parameter, and its name in the test's name.
inline auto everyNaming() { return testing::Values(Naming::namedOnly, Naming::unnamedFirst); }
inline std::string namingName(const testing::TestParamInfo<Naming>& info) {
  return info.param == Naming::namedOnly ? "Named" : "Unnamed";
}

inline QByteArray noise(qsizetype size) {
  QByteArray data(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) data[i] = static_cast<char>((i * 167 + i / 11) & 0xFF);
  return data;
}

inline QByteArray contentOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

inline bool makeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
         file.write(content) == content.size();
}

// The number of a process that ran and has ended: a child that was waited for.
inline qint64 endedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

class SafeSaveTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    ASSERT_TRUE(QDir().mkpath(destination()));
  }

  QString destination() const { return root_.path() + QStringLiteral("/dest"); }
  QString at(const QString& relative) const { return destination() + u'/' + relative; }
  static FileWriterFactory writers(Naming naming) {
    return [naming] { return std::make_unique<LocalFileWriter>(naming); };
  }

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

}  // namespace bryndle::test
