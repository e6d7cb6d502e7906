#pragma once

#include "util/native/file_writer.h"
#include "util/native/pending_file_names.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace bryndle {

// What the saver's thread tells the owner of one file.
struct FileSaverReply {
  enum class Kind { opened, flushed, finished, failed };
  Kind kind = Kind::failed;
  QString path;
  QString fileName;
  QString error;
  bool pathTraversal = false;
  // With `opened`, `path` and `fileName` are the name the file is meant to get; a file that
  // finds it taken when it is whole gets the next free one, which `finished` tells.
  // With `opened` and `finished`: the file's destination, when it lies on a local disk
  // (isOnLocalDisk); empty otherwise.
  QString localDestination;
};

// The file saver's thread side: owns the open files and does every file system call. Used
// only on one thread; answers by `reply`, which must hand the value to the owner's thread.
// A file is written without a name, or under a temporary name of ours (temporaryFileName)
// where that cannot be, and given its final name, never replacing anything, only when it is
// whole and carries its times: a crash leaves no half file under a name the user reads, and
// the next start removes what it left under our names.
class FileSaverWorker {
 public:
  using Reply = std::function<void(quint64 fileId, FileSaverReply reply)>;

  // Destinations told apart at most, here and by FileSaver, before they are forgotten: a
  // session has one.
  static constexpr qsizetype kRememberedDestinations = 64;

  // `pendingNames` is shared by every worker that saves into the same folders.
  FileSaverWorker(FileWriterFactory writerFactory, Reply reply,
                  std::shared_ptr<PendingFileNames> pendingNames = nullptr);
  ~FileSaverWorker();
  FileSaverWorker(const FileSaverWorker&) = delete;
  FileSaverWorker& operator=(const FileSaverWorker&) = delete;

  void open(quint64 fileId, const QString& destination, const QString& name);
  // Creates, writes and closes a file whose whole body is at hand; answers `finished` with
  // its path and name, or `failed`.
  void saveWhole(quint64 fileId, const QString& destination, const QString& name,
                 const QByteArray& data, const std::optional<QDateTime>& lastModified,
                 const std::optional<QDateTime>& lastAccessed);
  void write(quint64 fileId, const QByteArray& data);
  void flush(quint64 fileId);
  void finish(quint64 fileId, const std::optional<QDateTime>& lastModified,
              const std::optional<QDateTime>& lastAccessed);
  // Deletes the file, also one whose finish the owner has not yet heard of.
  void abort(quint64 fileId);
  // The owner has heard that the file is finished; an abort can no longer come.
  void release(quint64 fileId);
  void abortAll();
  // Deletes what runs of ours that ended left in these folders (removeLeftoverFiles).
  void removeLeftovers(const QStringList& folders);

 private:
  struct Job {
    std::unique_ptr<FileWriter> writer;
    // The final name, held in pendingNames_ until the file has it or is given up.
    QString path;
    QString fileName;
    int count = 1;
    QString root;  // the destination, where a file of a sub-folder is written first
    QString folder;
    QString legalName;
    bool folderRemembered = false;
    QString localDestination;
  };

  // Creates the file and keeps it as a job; answers `failed` when it cannot.
  bool create(quint64 fileId, const QString& destination, const QString& name);
  // Moves the whole, closed file to its final name, or to the next free one when that was
  // taken meanwhile; false, the file deleted and the failure answered, when it cannot.
  bool place(quint64 fileId, Job& job);
  // Makes the sub-folder and tells where the files to be moved into it are written.
  QString makeFolder(const QString& root, const QString& folder);
  void fail(quint64 fileId, const QString& error);
  void closeAndDelete(Job& job);
  bool isLocal(const QString& destination);

  FileWriterFactory writerFactory_;
  Reply reply_;
  std::unordered_map<quint64, Job> jobs_;
  std::unordered_map<quint64, QString> finishedPaths_;
  std::shared_ptr<PendingFileNames> pendingNames_;
  // Sub-folders made (or found) for earlier files, each with the folder its files are written
  // in before they are moved there: the destination itself, so that the next start finds
  // what a crash left, unless the sub-folder lies on another file system. A folder of many
  // files is made once; one that went meanwhile is made again when a file cannot go into it.
  QHash<QString, QString> madeFolders_;
  // What isOnLocalDisk said of each destination, asked once.
  QHash<QString, bool> localDestinations_;
};

}  // namespace bryndle
