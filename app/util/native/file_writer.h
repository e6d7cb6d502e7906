#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace bryndle {

// The operations the file saver needs on one file, so that tests can make a disk fail.
// A writer is made, used and destroyed on one thread: the file saver's own, or its owner's
// for a small file saved in one step (see FileSaver::kSaveHereBytes).
class FileWriter {
 public:
  enum class CreateResult { created, exists, failed };

  virtual ~FileWriter() = default;

  // Creates a new file at `path` and opens it for writing; never opens or follows what
  // already exists there.
  virtual CreateResult createNew(const QString& path) = 0;
  // Each answers false on failure; errorString() then tells why.
  virtual bool write(const QByteArray& data) = 0;
  virtual bool flush() = 0;
  virtual bool setFileTimes(const std::optional<QDateTime>& modified,
                            const std::optional<QDateTime>& accessed) = 0;
  virtual bool close() = 0;
  // Gives the closed file the name `path`, never replacing what stands there (`exists` then).
  // After `created` the file is at `path`, and remove() deletes it there.
  virtual CreateResult moveTo(const QString& path) = 0;
  virtual bool remove() = 0;
  virtual QString errorString() const = 0;
};

using FileWriterFactory = std::function<std::unique_ptr<FileWriter>()>;

// Whether `folder` lies on a file system of this machine's own disks or memory, where making
// a small file takes microseconds: not one over the network, in user space (FUSE) or of an
// unknown kind, any of which may take seconds or hang. May itself wait on such a file system,
// so it is asked on the file saver's thread.
bool isOnLocalDisk(const QString& folder);

// Whether a file can be renamed from `folder` into `other`: both lie on one file system.
bool onOneFileSystem(const QString& folder, const QString& other);

// Deletes, from `folder` itself (not its sub-folders), the files that a run of ours which has
// ended left under our temporary names (temporaryFileOwner): only plain files of exactly such
// a name, of a process that no longer runs; never a link, a folder or anything else. Answers
// how many went.
int removeLeftoverFiles(const QString& folder);

// The writer of files on the local disk. On Unix it speaks to the file descriptor itself: a
// small file costs its five system calls (create, write, times, close, rename) and nothing
// more.
class LocalFileWriter : public FileWriter {
 public:
  LocalFileWriter() = default;
  ~LocalFileWriter() override;
  LocalFileWriter(const LocalFileWriter&) = delete;
  LocalFileWriter& operator=(const LocalFileWriter&) = delete;

  CreateResult createNew(const QString& path) override;
  bool write(const QByteArray& data) override;
  bool flush() override;
  bool setFileTimes(const std::optional<QDateTime>& modified,
                    const std::optional<QDateTime>& accessed) override;
  bool close() override;
  CreateResult moveTo(const QString& path) override;
  bool remove() override;
  QString errorString() const override;

 private:
#ifdef Q_OS_UNIX
  int descriptor_ = -1;
  QString path_;
  QString error_;
#else
  QFile file_;
#endif
  bool created_ = false;
};

}  // namespace bryndle
