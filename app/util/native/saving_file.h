#pragma once

#include "core/answer_channel.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace bryndle {

class FileSaver;
class FileSaverWorker;
struct FileSaverReply;

// One file being received: opened by FileSaver::open (or started by FileSaver::start, which
// does not wait for the file to exist), fed chunk by chunk as the body arrives, then finished,
// or aborted. A file that fails or is aborted, or that is destroyed before it
// was finished, is deleted with everything written so far. An upload reads its body so:
//
//   while (auto chunk = co_await request.readChunk()) {
//     if (file->write(*chunk)) continue;
//     const bool ready = co_await file->waitUntilReady();
//     if (!ready) break;
//   }
//   co_await file->finish();  // throws the failure that stopped the file, if any
//
// and calls abort() when the body breaks off or the transfer is cancelled.
class SavingFile : public QObject {
  Q_OBJECT
 public:
  ~SavingFile() override;

  // The path of the new file and its last segment: from `opened` on the name it is meant for,
  // after its finish the name it got; empty until it exists.
  const QString& path() const { return path_; }
  const QString& fileName() const { return fileName_; }
  qint64 written() const { return written_; }
  bool hasFailed() const { return state_ == State::failed; }
  const std::optional<QString>& error() const { return error_; }

  // Queues a chunk of the body. Answers false when the caller should read no more of the
  // body until readyForMore: a flush is under way, or the file failed or was aborted.
  bool write(const QByteArray& chunk);
  bool isReadyForMore() const { return state_ == State::writing && !flushPending_; }
  // Waits until writing may go on: true then, false when the file failed or was aborted.
  QCoro::Task<bool> waitUntilReady();

  // Writes what is left, flushes, applies the file times and closes the file; then reports
  // the total as progress. Throws FileSaveError, after deleting the file, when that fails.
  QCoro::Task<void> finish();

  // Gives the file up (the sender went away, the transfer was cancelled) and deletes it.
  void abort();

 Q_SIGNALS:
  // The file exists under path().
  void opened();
  // Reading may go on. Also emitted when the file fails, so that a paused reader wakes up.
  void readyForMore();
  void failed(const QString& error);

 private:
  friend class FileSaver;
  // Writing starts at once; the file itself exists once `created_` is set.
  enum class State { writing, finishing, finished, failed, aborted };

  SavingFile(quint64 id, FileSaver* saver, std::function<void(qint64)> onProgress,
             std::function<qint64()> clock, std::optional<QDateTime> lastModified,
             std::optional<QDateTime> lastAccessed, QString destination, QString name);

  // Hands an operation to the saver's thread, behind the creation of the file when that has
  // not gone yet, in one message.
  void post(std::function<void(FileSaverWorker&)> operation);
  void postOpen();

  void handleReply(const FileSaverReply& reply);
  void handleSaverStopped();
  // Sends what waits to the saver's thread as one operation.
  void postWaiting();
  void keep(const QByteArray& chunk);
  QList<QByteArray> takeWaiting();
  // What waits, in one piece (a small file's bytes, saved in one step).
  QByteArray takeWaitingWhole();
  void dropWaiting();
  void settleReady(bool ready);

  quint64 id_;
  QPointer<FileSaver> saver_;
  std::function<void(qint64)> onProgress_;
  std::function<qint64()> clock_;
  std::optional<QDateTime> lastModified_;
  std::optional<QDateTime> lastAccessed_;
  // Where the file is to be created, until that has been asked for: a file whose whole body
  // has arrived by then is created, written and closed in one step.
  struct PendingOpen {
    QString destination;
    QString name;
  };
  std::optional<PendingOpen> pendingOpen_;

  State state_ = State::writing;
  bool created_ = false;
  // Saved in one step on this thread (FileSaver::saveHere), never handed to the saver's.
  bool savedHere_ = false;
  bool pathTraversal_ = false;
  QString path_;
  QString fileName_;
  std::optional<QString> error_;
  // What waits to go to the saver's thread, in order: chunks of FileSaver::kKeptChunkBytes or
  // more as they came, sharing their bytes, and smaller ones gathered into pieces of their own.
  QList<QByteArray> waiting_;
  qsizetype waitingBytes_ = 0;
  bool lastGathers_ = false;  // the last waiting piece takes the next small chunk
  qint64 written_ = 0;
  qint64 flushedAt_ = 0;
  bool flushPending_ = false;
  qint64 lastProgressAt_ = 0;
  AnswerChannel<bool> opened_;
  AnswerChannel<bool> finished_;
  std::optional<AnswerChannel<bool>> ready_;
};

}  // namespace bryndle
