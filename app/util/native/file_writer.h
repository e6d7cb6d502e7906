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

  // Creates a new file at `path`, a temporary name of ours, and opens it for writing; never
  // opens or follows what already exists there. A writer may make it without a name in the
  // folder of `path` instead, to be named by moveTo.
  virtual CreateResult createNew(const QString& path) = 0;
  // Each answers false on failure; errorString() then tells why.
  virtual bool write(const QByteArray& data) = 0;
  virtual bool flush() = 0;
  virtual bool setFileTimes(const std::optional<QDateTime>& modified,
                            const std::optional<QDateTime>& accessed) = 0;
  virtual bool close() = 0;
  // Gives the closed file the name `path`, never replacing what stands there (`exists` then).
  // After `created` the file is at `path`, and remove() deletes it there. A writer may keep
  // its file open past close() until then, where closing would lose a file without a name.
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
// small file costs its five system calls (create, write, times, link or rename, close) and
// nothing more.
class LocalFileWriter : public FileWriter {
 public:
  // `unnamedFirst`: on Linux the file is made without a name (O_TMPFILE) in the folder of the
  // path createNew is given and linked to its first name by moveTo, which costs less than a
  // rename and leaves nothing behind a crash; where the system or the file system cannot,
  // and with `namedOnly`, it is made under that path and renamed.
  enum class Naming { unnamedFirst, namedOnly };

  explicit LocalFileWriter(Naming naming = Naming::unnamedFirst);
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

  // Whether the file has no name yet: made without one and not yet moved.
  bool isUnnamed() const { return unnamed_; }

 protected:
#ifdef Q_OS_UNIX
  // The open file, for writers that look at it; -1 when none is open.
  int descriptor() const { return descriptor_; }
#endif

 private:
#ifdef Q_OS_UNIX
  bool closeDescriptor();

  int descriptor_ = -1;
  QString path_;
  QString error_;
  // Closed by the saver, but kept open until it has a name.
  bool closeWhenNamed_ = false;
#else
  QFile file_;
#endif
  [[maybe_unused]] Naming naming_;  // read on Linux only
  bool created_ = false;
  bool unnamed_ = false;
};

}  // namespace bryndle
