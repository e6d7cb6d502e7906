/*
 * Carries one received file from its owner's thread to the saver's worker. Chunks are gathered
 * here and posted in blocks; replies come back through handleReply, which moves the state on and
 * wakes the coroutines in waitUntilReady and finish. Creation is put off until the first operation
 * is posted, so a body still waiting whole at finish() can be saved in one step. Posted operations
 * carry the id and their data by value and never refer to this object, which may be gone when they
 * run.
 */
#include "util/native/saving_file.h"

#include "util/native/file_save_error.h"
#include "util/native/file_saver.h"
#include "util/native/file_saver_worker.h"

namespace bryndle {

SavingFile::SavingFile(quint64 id, FileSaver* saver, std::function<void(qint64)> onProgress,
                       std::function<qint64()> clock, std::optional<QDateTime> lastModified,
                       std::optional<QDateTime> lastAccessed, QString destination, QString name)
    : id_(id),
      saver_(saver),
      onProgress_(std::move(onProgress)),
      clock_(std::move(clock)),
      lastModified_(std::move(lastModified)),
      lastAccessed_(std::move(lastAccessed)),
      pendingOpen_(PendingOpen{std::move(destination), std::move(name)}) {
  // Progress is counted from here, so the first report waits a full interval. The clock must be
  // callable, while onProgress_ may be empty.
  lastProgressAt_ = clock_();
}

SavingFile::~SavingFile() {
  if (saver_) {
    // A file whose creation was never asked for has nothing to delete.
    if ((state_ == State::writing || state_ == State::finishing) && !pendingOpen_) {
      saver_->post([id = id_](FileSaverWorker& worker) { worker.abort(id); });
    }
    saver_->forget(id_);
  }
  // Coroutines still waiting must not be left hanging: finish() throws when its wait ends without
  // an answer.
  opened_.close();
  finished_.close();
  settleReady(false);
}

bool SavingFile::write(const QByteArray& chunk) {
  // This false means the chunk was dropped; the one at the end only asks for a pause, with the
  // chunk already kept.
  if (state_ != State::writing) return false;
  keep(chunk);
  written_ += chunk.size();
  if (waitingBytes_ >= FileSaver::kWriteBlockBytes) postWaiting();

  // The total reported counts bytes accepted, some of which may still wait in memory.
  if (const qint64 now = clock_(); now - lastProgressAt_ >= FileSaver::kProgressIntervalMs) {
    lastProgressAt_ = now;
    if (onProgress_) onProgress_(written_);
  }
  // Waiting for the flush bounds what the disk side holds, whatever the body's size.
  if (!flushPending_ && written_ >= flushedAt_ + FileSaver::kFlushIntervalBytes) {
    // The waiting pieces go ahead of the flush, so that it covers everything counted in written_.
    postWaiting();
    post([id = id_](FileSaverWorker& worker) { worker.flush(id); });
    flushPending_ = true;
    flushedAt_ = written_;
  }
  return isReadyForMore();
}

QCoro::Task<bool> SavingFile::waitUntilReady() {
  if (isReadyForMore()) co_return true;
  if (state_ != State::writing) co_return false;
  if (!ready_) ready_.emplace();
  // A copy of the channel, as this object and its member may be gone when the wait ends.
  const AnswerChannel<bool> ready = *ready_;
  const QPointer<SavingFile> self(this);
  const std::optional<bool> ok = co_await ready.wait();
  // The object is checked before it is touched, and its state asked again, since it may have
  // changed between the answer and this line.
  co_return !self.isNull() && ok.value_or(false) && self->isReadyForMore();
}

void SavingFile::settleReady(bool ready) {
  if (!ready_) return;
  // The member is emptied before the answer goes out, so a reader that waits again gets a fresh
  // channel.
  AnswerChannel<bool> channel = *std::exchange(ready_, std::nullopt);
  channel.resolve(ready);
}

QCoro::Task<void> SavingFile::finish() {
  if (state_ == State::failed) {
    if (pathTraversal_) throw PathTraversalError();
    throw FileSaveError(error_.value_or(QString()));
  }
  // Reached by a second finish() or one after abort(); an earlier failure was thrown above with
  // its own error.
  if (state_ != State::writing || !saver_) {
    throw FileSaveError(QStringLiteral("The file is no longer being saved"));
  }
  // Must be set before saveHere's reply is handled: handleReply ignores a finished reply in any
  // other state.
  state_ = State::finishing;
  // There are three ways on: a file not yet asked for is saved whole on this thread or by the
  // worker, and one already asked for gets its last pieces and a finish.
  if (pendingOpen_ && saver_->maySaveHere(pendingOpen_->destination, waitingBytes_)) {
    // Saved in this turn: the answer awaited below has come by then.
    const PendingOpen open = *std::exchange(pendingOpen_, std::nullopt);
    // Set before the reply is handled, which then skips the saver's release for this id.
    savedHere_ = true;
    // Handling the reply emits signals, and a receiver may destroy this object.
    const QPointer<SavingFile> self(this);
    handleReply(saver_->saveHere(id_, open.destination, open.name, takeWaitingWhole(),
                                 lastModified_, lastAccessed_));
    if (!self) throw FileSaveError(QStringLiteral("The file is no longer being saved"));
  } else if (pendingOpen_) {
    saver_->post([id = id_, open = *std::exchange(pendingOpen_, std::nullopt),
                  data = takeWaitingWhole(), modified = lastModified_,
                  accessed = lastAccessed_](FileSaverWorker& worker) {
      worker.saveWhole(id, open.destination, open.name, data, modified, accessed);
    });
  } else {
    postWaiting();
    post([id = id_, modified = lastModified_, accessed = lastAccessed_](FileSaverWorker& worker) {
      worker.finish(id, modified, accessed);
    });
  }

  const QPointer<SavingFile> self(this);
  const AnswerChannel<bool> finished = finished_;
  const std::optional<bool> ok = co_await finished.wait();
  // No answer means that the channel was closed, as abort(), a stopped saver or the destructor
  // does.
  if (!self || !ok) throw FileSaveError(QStringLiteral("The file is no longer being saved"));
  if (!*ok) {
    if (pathTraversal_) throw PathTraversalError();
    throw FileSaveError(error_.value_or(QString()));
  }
  if (onProgress_) onProgress_(written_);
}

void SavingFile::abort() {
  if (state_ != State::writing && state_ != State::finishing) return;
  state_ = State::aborted;
  dropWaiting();
  // If the creation was still pending, taking it back is enough: the worker has never heard of
  // this file.
  if (saver_ && !std::exchange(pendingOpen_, std::nullopt)) {
    saver_->post([id = id_](FileSaverWorker& worker) { worker.abort(id); });
  }
  opened_.close();
  finished_.close();
  settleReady(false);
}

void SavingFile::keep(const QByteArray& chunk) {
  if (chunk.isEmpty()) return;
  waitingBytes_ += chunk.size();
  // Small chunks share one piece, large ones stay apart uncopied: small, small, large, small
  // become three pieces.
  const bool small = chunk.size() < FileSaver::kKeptChunkBytes;
  if (small && lastGathers_) {
    waiting_.last().append(chunk);
    return;
  }
  waiting_.append(chunk);
  lastGathers_ = small;
}

QList<QByteArray> SavingFile::takeWaiting() {
  waitingBytes_ = 0;
  // The next small chunk must start a new piece, as the list has no last one to append to.
  lastGathers_ = false;
  return std::exchange(waiting_, QList<QByteArray>());
}

QByteArray SavingFile::takeWaitingWhole() {
  if (waiting_.size() == 1) return takeWaiting().constFirst();
  QByteArray whole;
  // The size is read before takeWaiting() resets it to zero.
  whole.reserve(waitingBytes_);
  for (const QByteArray& piece : takeWaiting()) whole.append(piece);
  return whole;
}

void SavingFile::dropWaiting() { takeWaiting(); }

void SavingFile::postWaiting() {
  if (waiting_.isEmpty() || !saver_) return;
  post([id = id_, pieces = takeWaiting()](FileSaverWorker& worker) {
    for (const QByteArray& piece : pieces) worker.write(id, piece);
  });
}

void SavingFile::post(std::function<void(FileSaverWorker&)> operation) {
  if (!saver_) return;
  if (!pendingOpen_) {
    saver_->post(std::move(operation));
    return;
  }
  // The exchange leaves pendingOpen_ empty, so the file is opened once and later operations go out
  // alone.
  saver_->post([id = id_, open = *std::exchange(pendingOpen_, std::nullopt),
                operation = std::move(operation)](FileSaverWorker& worker) {
    worker.open(id, open.destination, open.name);
    operation(worker);
  });
}

void SavingFile::postOpen() {
  // An operation that does nothing still makes post() send the pending creation.
  post([](FileSaverWorker&) {});
}

void SavingFile::handleReply(const FileSaverReply& reply) {
  switch (reply.kind) {
    case FileSaverReply::Kind::opened: {
      // After an abort the saver's thread deletes the new file on its own.
      if (created_ || (state_ != State::writing && state_ != State::finishing)) return;
      created_ = true;
      path_ = reply.path;
      fileName_ = reply.fileName;
      opened_.resolve(true);
      Q_EMIT opened();
      return;
    }
    case FileSaverReply::Kind::flushed:
      // A flush answered after the file left the writing state has no reader to wake.
      if (state_ != State::writing || !flushPending_) return;
      flushPending_ = false;
      settleReady(true);
      Q_EMIT readyForMore();
      return;
    case FileSaverReply::Kind::finished: {
      // Comes before the state check, so that it also happens for a file aborted in the meantime.
      if (saver_ && !savedHere_) saver_->release(id_);
      if (state_ != State::finishing) return;
      // The name it was meant for may have been taken before it was whole.
      path_ = reply.path;
      fileName_ = reply.fileName;
      // A file saved in one step was never reported as opened.
      if (!created_) {
        created_ = true;
        opened_.resolve(true);
        const QPointer<SavingFile> self(this);
        Q_EMIT opened();
        // A receiver of opened() may have destroyed or aborted the file, which must then not
        // become finished.
        if (!self || state_ != State::finishing) return;
      }
      state_ = State::finished;
      // The upload goes on at once, in this turn: nothing here runs after it, and it may
      // destroy this object.
      AnswerChannel<bool> finished = finished_;
      finished.resolveFromEventLoop(true);
      return;
    }
    case FileSaverReply::Kind::failed: {
      // Writes and a finish posted behind a file that could not be created find nothing to
      // work on: this reply is the only one that comes.
      if (state_ != State::writing && state_ != State::finishing) return;
      state_ = State::failed;
      // The error is stored before the channels are settled, because finish() reads it when it
      // wakes.
      error_ = reply.error;
      pathTraversal_ = reply.pathTraversal;
      dropWaiting();
      opened_.resolve(false);
      finished_.resolve(false);
      settleReady(false);
      // A receiver of these may destroy this object: nothing after them touches it.
      const QPointer<SavingFile> self(this);
      Q_EMIT failed(reply.error);
      if (self) Q_EMIT readyForMore();
      return;
    }
  }
}

void SavingFile::handleSaverStopped() {
  // From here on nothing is posted. A file already finished, failed or aborted keeps its state.
  saver_ = nullptr;
  if (state_ != State::writing && state_ != State::finishing) return;
  state_ = State::failed;
  error_ = QStringLiteral("The file saver has stopped");
  dropWaiting();
  opened_.close();
  finished_.close();
  settleReady(false);
}

}  // namespace bryndle
