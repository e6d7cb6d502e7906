#pragma once

#include "util/native/file_writer.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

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
  // With `opened` and `finished`: the file's destination, when it lies on a local disk
  // (isOnLocalDisk); empty otherwise.
  QString localDestination;
};

// The file saver's thread side: owns the open files and does every file system call. Used
// only on one thread; answers by `reply`, which must hand the value to the owner's thread.
class FileSaverWorker {
 public:
  using Reply = std::function<void(quint64 fileId, FileSaverReply reply)>;

  // Destinations told apart at most, here and by FileSaver, before they are forgotten: a
  // session has one.
  static constexpr qsizetype kRememberedDestinations = 64;

  FileSaverWorker(FileWriterFactory writerFactory, Reply reply);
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

 private:
  struct Job {
    std::unique_ptr<FileWriter> writer;
    QString path;
    QString fileName;
    QString localDestination;
  };

  // Creates the file and keeps it as a job; answers `failed` when it cannot.
  bool create(quint64 fileId, const QString& destination, const QString& name);
  void fail(quint64 fileId, const QString& error);
  void closeAndDelete(Job& job);
  bool isLocal(const QString& destination);

  FileWriterFactory writerFactory_;
  Reply reply_;
  std::unordered_map<quint64, Job> jobs_;
  std::unordered_map<quint64, QString> finishedPaths_;
  // Sub-folders made (or found) for earlier files: a folder of many files is made once. A
  // folder that went meanwhile is made again when a file cannot be created in it.
  QSet<QString> madeFolders_;
  // What isOnLocalDisk said of each destination, asked once.
  QHash<QString, bool> localDestinations_;
};

}  // namespace bryndle
