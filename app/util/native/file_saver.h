#pragma once

#include "util/native/file_saver_worker.h"
#include "util/native/file_writer.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace bryndle {

namespace detail {
struct SaverQueue;
}

class SavingFile;

// One received file to be saved.
struct FileSaveRequest {
  QString destination;  // the folder that nothing may leave
  QString name;         // the chosen name, possibly with sub-folders split by "/" or "\"
  std::optional<QDateTime> lastModified;
  std::optional<QDateTime> lastAccessed;
  // Bytes handed to the file so far: at most every 100 ms while writing, and once at the end.
  std::function<void(qint64)> onProgress;
};

// Turns a peer's file name into a new file inside the destination and streams its bytes there.
// The file system work runs on one thread of its own, so a slow disk never stalls the event
// loop; the objects here live on the thread that made them. That thread runs no event loop: it
// takes the operations from a queue of its own, in order, a whole batch per wake-up, which
// costs a small file much less than a posted event and a turn of a loop on each side.
// One kind of file skips the hop: a body of at most kSaveHereBytes that is whole at its finish,
// into a destination the saver's thread has found on a local disk (isOnLocalDisk), is created,
// written and closed at once on the owner's thread. That takes a few system calls, a fraction
// of what waking the saver's thread and being woken by it costs; a save that takes longer
// than kSlowSaveMs sends every file to the saver's thread for the next kSlowPauseMs.
class FileSaver : public QObject {
  Q_OBJECT
 public:
  // Milliseconds of a monotonic clock, for the progress throttle.
  using Clock = std::function<qint64()>;

  static constexpr qint64 kFlushIntervalBytes = 10 * 1024 * 1024;
  static constexpr qint64 kProgressIntervalMs = 100;
  // Chunks from the socket are gathered to this size before they go to the disk.
  static constexpr qsizetype kWriteBlockBytes = 1024 * 1024;
  // Chunks of this size or more go to the disk as they came, their bytes not copied; smaller
  // ones are copied together.
  static constexpr qsizetype kKeptChunkBytes = 128 * 1024;
  static constexpr qsizetype kSaveHereBytes = 64 * 1024;
  static constexpr qint64 kSlowSaveMs = 20;
  static constexpr qint64 kSlowPauseMs = 30 * 1000;

  explicit FileSaver(QObject* parent = nullptr);
  FileSaver(FileWriterFactory writerFactory, Clock clock, QObject* parent = nullptr);
  // Deletes the partial data of every file still being written.
  ~FileSaver() override;

  // Resolves the name below the destination, creates the sub-folders it asks for and creates
  // the file without a name, or under a temporary one of ours, meant for the first free name
  // ("a.txt", "a (2).txt", ...) that no other file under way holds; the file gets that name
  // when it is whole, or the next free one when that was taken meanwhile. Throws
  // PathTraversalError for a name that would leave the destination, FileSaveError when the
  // file cannot be created.
  QCoro::Task<std::unique_ptr<SavingFile>> open(FileSaveRequest request);
  // The same without waiting for the file to be created: the file takes chunks and its finish
  // at once, and the saver's thread creates, writes and closes it in that order, so that a
  // small file costs one round trip to that thread instead of two. A file that cannot be
  // created fails (`failed`, and `finish` throws PathTraversalError or FileSaveError);
  // `opened` tells the path once it exists.
  std::unique_ptr<SavingFile> start(FileSaveRequest request);

  // Deletes, on the saver's thread and before any file it saves, what runs of ours that ended
  // left half written in these folders: files under our temporary names, and nothing else.
  void removeLeftovers(const QStringList& folders);

 private:
  friend class SavingFile;
  void post(std::function<void(FileSaverWorker&)> operation);
  // The owner has heard that the file is finished; told to the worker with the next message.
  void release(quint64 fileId);
  void forget(quint64 fileId);
  // Whether a whole body of `bytes` for `destination` is saved on this thread (see above).
  bool maySaveHere(const QString& destination, qsizetype bytes) const;
  // Creates, writes and closes the file on this thread and tells how that went.
  FileSaverReply saveHere(quint64 fileId, const QString& destination, const QString& name,
                          const QByteArray& data, const std::optional<QDateTime>& lastModified,
                          const std::optional<QDateTime>& lastAccessed);
  void learnDestination(const FileSaverReply& reply);

  Clock clock_;
  std::shared_ptr<detail::SaverQueue> queue_;
  QThread* thread_ = nullptr;
  FileSaverWorker* worker_ = nullptr;
  // Saves the small files of local destinations on this thread; answers into `hereReply_`.
  std::unique_ptr<FileSaverWorker> here_;
  std::optional<FileSaverReply> hereReply_;
  QSet<QString> localDestinations_;
  std::optional<qint64> slowUntil_;
  quint64 nextFileId_ = 1;
  QHash<quint64, QPointer<SavingFile>> files_;
  std::vector<quint64> releases_;
};

}  // namespace bryndle
