/*
 * Takes in the files of an accepted transfer: an upload is checked against the one current
 * session, its body is streamed into a file, and the outcome goes into the session before the
 * sender is answered. The accepted files are counted down as they end, so the last one settles the
 * session's final status and, after a quick save, closes it. Uploads and cancels interleave at
 * each wait, so the handler and the session are looked up again after one. A cancel by the sender
 * first changes the session's status, then aborts the running files and wakes the held uploads,
 * which read that status to tell a cancel from a failure.
 */
#include "provider/network/receive_upload_handler.h"

#include <QDateTime>
#include <QTimer>

#include "common/api_route.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/traced_error.h"
#include "core/record_json.h"
#include "model/settings_state.h"
#include "provider/progress_notifier.h"
#include "util/native/file_save_error.h"
#include "util/native/file_saver.h"
#include "util/native/saving_file.h"

namespace bryndle {

namespace {

const Logger& uploadLog() {
  static const Logger logger{QString(logger_names::receiveController)};
  return logger;
}

const QString& kCouldNotSave = kCouldNotSaveFile;
const QString kNoPermission = QStringLiteral("No permission");

// Wall-clock milliseconds since the epoch, used for the session's start and end times.
std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The body broke off: the sender went away, or stopped this upload because it cancels.
class UploadCutError : public FileSaveError {
 public:
  using FileSaveError::FileSaveError;
};

// A session that finished with errors still counts, so a failed file can be sent again; the new
// upload sets the status back to sending.
bool isTransferring(SessionStatus status) {
  return status == SessionStatus::sending || status == SessionStatus::finishedWithErrors;
}

// An upload's file, known to the handler while it is written so that ending the session
// can stop it; forgotten however the upload ends.
struct RunningUpload {
  RunningUpload(QPointer<ReceiveUploadHandler> owner, QSet<SavingFile*>& uploads, SavingFile* file)
      : owner(std::move(owner)), uploads(uploads), file(file) {
    uploads.insert(file);
  }
  ~RunningUpload() {
    // The set is a member of the handler, so it may be touched only while the handler lives; the
    // upload's coroutine can outlast it.
    if (owner) uploads.remove(file);
  }
  // A copy's destructor would take the file out of the set while the upload still runs, and ending
  // the session would then miss it.
  RunningUpload(const RunningUpload&) = delete;
  RunningUpload& operator=(const RunningUpload&) = delete;

  QPointer<ReceiveUploadHandler> owner;
  QSet<SavingFile*>& uploads;
  // Not owned: saveBody holds the file and frees it only after this entry is gone.
  SavingFile* file;
};

}  // namespace

ReceiveUploadHandler::ReceiveUploadHandler(ServerUtils server, std::shared_ptr<ReceiveHost> host,
                                           std::shared_ptr<ReceivePresenter> presenter,
                                           ProgressNotifier& progress, FileSaver& fileSaver,
                                           std::function<void()> closeSession, QObject* parent)
    : QObject(parent),
      server_(std::move(server)),
      host_(std::move(host)),
      presenter_(std::move(presenter)),
      progress_(progress),
      fileSaver_(&fileSaver),
      closeSession_(std::move(closeSession)) {}

// Replaces the count of an earlier session. The request handler calls this with the number of
// files given a token, before it answers, so no upload can come ahead of the count.
void ReceiveUploadHandler::expectFiles(const QString& sessionId, qsizetype fileCount) {
  openFiles_ = OpenFiles{sessionId, fileCount};
}

// The mark keeps the result of the check made when the session was created, which over HTTPS
// includes the client's certificate. The fingerprint alone, looked up again at the end, would not
// prove that.
void ReceiveUploadHandler::markFavoriteSession(const QString& sessionId) {
  favoriteSessions_.insert(sessionId);
}

// Without this the id of each favourite's session would stay in the set for as long as the handler
// lives.
void ReceiveUploadHandler::forgetSession(const QString& sessionId) {
  favoriteSessions_.remove(sessionId);
}

// Tells whether no accepted file is open any more, by a count rather than a scan of all files
// after each upload. With three files the count goes 3, 2, 1, 0. If one of them failed and is sent
// again, it goes back to 1 and reaches 0 a second time. `wasOpen` keeps two uploads of the same
// file from being counted twice.
bool ReceiveUploadHandler::allFilesDone(const ReceiveSessionState& session,
                                        const QString& doneFileId, bool wasOpen) {
  if (openFiles_.sessionId != session.sessionId) {
    // No count was set for this session, so the answer comes from the status of every file.
    std::vector<FileStatus> statuses;
    for (const auto& [id, file] : session.files) statuses.push_back(file.status);
    return isFinishedOrError(statuses);
  }
  if (const ReceivingFile* file = session.files.find(doneFileId);
      wasOpen && file && isFinishedOrError({file->status})) {
    --openFiles_.count;
  }
  return openFiles_.count <= 0;
}

// Returns the final path once the file is complete. It throws UploadCutError when the body breaks
// off and FileSaveError when a chunked body has the wrong length. The texts are taken by value
// because the session they come from can be replaced during a wait.
QCoro::Task<QString> ReceiveUploadHandler::saveBody(IncomingRequest request, QString sessionId,
                                                    QString fileId, QString destination,
                                                    QString name, QString peerName,
                                                    std::optional<FileMetadata> metadata,
                                                    std::int64_t size,
                                                    std::shared_ptr<qint64> written) {
  const QPointer<ReceiveUploadHandler> self(this);
  if (!fileSaver_) throw FileSaveError(QStringLiteral("The file saver has stopped"));
  FileSaveRequest saveRequest{
      .destination = destination,
      .name = name,
      .lastModified = metadata ? metadata->lastModified : std::nullopt,
      .lastAccessed = metadata ? metadata->lastAccessed : std::nullopt,
      .onProgress =
          [self, sessionId, fileId, size](qint64 written) {
            // Progress can arrive after the session ended or another began, and is then dropped.
            // An empty file reports nothing here, which avoids a division by zero; 512 of 2048
            // bytes give 0.25.
            if (self && size != 0 && self->server_.session() &&
                self->server_.session()->sessionId == sessionId) {
              self->progress_.setProgress(sessionId, fileId,
                                          static_cast<double>(written) / static_cast<double>(size));
            }
          },
  };
  // Not waiting for the file to exist: the body is read meanwhile, and a small file is
  // created, written and closed in one step at its finish (on this thread when its
  // destination is on a local disk). Ending the session aborts the file, whether it exists
  // yet or not.
  std::unique_ptr<SavingFile> file = fileSaver_->start(std::move(saveRequest));
  // Declared after `file`, so it is destroyed first and the set never holds a pointer to a freed
  // file.
  const RunningUpload running(self, uploads_, file.get());
  // Told however this ends; a file that never came to exist holds nothing.
  struct WrittenReport {
    std::shared_ptr<qint64> out;
    SavingFile* file;
    // Runs on return and on a throw alike, while `file` still exists, because `report` is declared
    // after it.
    ~WrittenReport() { *out = file->path().isEmpty() ? 0 : file->written(); }
  } report{written, file.get()};
  // The saver picks the free name as it creates the file, so the final path is known only
  // then; a small file is created with its whole body, at its finish.
  connect(file.get(), &SavingFile::opened, this, [peerName, saving = file.get()] {
    uploadLog().info(QStringLiteral("Saving ") + clippedForLog(peerName) + QStringLiteral(" to ") +
                     clippedForLog(saving->path()));
  });
  // A chunked body has no length of its own: the file's announced size stands in for it, so
  // that an endless body cannot fill the disk and a short one is not taken for the file.
  const bool checkSize = request.isChunked();
  qint64 received = 0;
  // Tells a body that really ended from a loop left early, because only a real end can be judged
  // too short.
  bool bodyEnded = false;
  try {
    while (true) {
      std::optional<QByteArray> chunk = co_await request.readChunk();
      if (!chunk) {
        bodyEnded = true;
        break;
      }
      received += chunk->size();
      // Checked before the write, so the chunk that passes the announced size never reaches the
      // file.
      if (checkSize && received > size) break;
      // A false result holds back the next read until the file is ready, so a fast sender does not
      // fill the memory. The chunk is not offered again, so it must count as taken even then. If
      // the file does not become ready, the loop ends and finish() below settles the outcome.
      if (file->write(*chunk)) continue;
      if (!co_await file->waitUntilReady()) break;
    }
  } catch (const HttpBodyError& error) {
    // The partial file is dropped before the throw. The separate error type lets handleUpload wait
    // for a cancel before it calls the file failed.
    file->abort();
    throw UploadCutError(QString::fromUtf8(error.what()));
  }
  // With 1000 bytes announced, chunks of 600 and 300 followed by the end make 900 and fail as too
  // short; 600 and 500 make 1100 and fail as too long.
  if (checkSize && (received > size || (bodyEnded && received != size))) {
    file->abort();
    throw FileSaveError(
        received > size ? QStringLiteral("The body is longer than the %1 bytes announced").arg(size)
                        : QStringLiteral("The body ended after %1 of the %2 bytes announced")
                              .arg(received)
                              .arg(size));
  }
  co_await file->finish();
  co_return file->path();
}

// Refusals are thrown as HttpError. Nothing waits between the checks and the update that marks the
// file as sending, so what was checked still holds there.
QCoro::Task<void> ReceiveUploadHandler::handleUpload(IncomingRequest request, bool v2) {
  const QPointer<ReceiveUploadHandler> self(this);
  const ReceiveSessionState* current = server_.session();
  if (!current) {
    uploadLog().warning(QStringLiteral("No session"));
    throw HttpError(409, QStringLiteral("No session"));
  }
  const QString ip = request.ip();
  // The address the transfer request came from; an upload from any other address is refused, even
  // with a valid token.
  const QString senderIp = current->sender.ip.value_or(QString());
  if (ip != senderIp) {
    uploadLog().warning(QStringLiteral("Invalid ip address: ") + ip +
                        QStringLiteral(" (expected: ") + senderIp + QLatin1Char(')'));
    throw HttpError(403, QStringLiteral("Invalid IP address: ") + ip);
  }
  if (!isTransferring(current->status)) {
    uploadLog().warning(QStringLiteral("Wrong state: ") + enumValueName(current->status));
    throw HttpError(409, QStringLiteral("Recipient is in wrong state"));
  }
  const std::optional<QString> fileId = request.queryParameter(QStringLiteral("fileId"));
  const std::optional<QString> token = request.queryParameter(QStringLiteral("token"));
  const std::optional<QString> givenSessionId = request.queryParameter(QStringLiteral("sessionId"));
  // Only the v2 route must name the session; on the older one the address and the token have to
  // do.
  if (!fileId || !token || (v2 && !givenSessionId)) {
    uploadLog().warning(QStringLiteral("Missing parameters: fileId=") +
                        clippedForLog(fileId.value_or(QStringLiteral("null"))) +
                        QStringLiteral(", sessionId=") +
                        clippedForLog(givenSessionId.value_or(QStringLiteral("null"))));
    throw HttpError(400, QStringLiteral("Missing parameters"));
  }
  if (v2 && *givenSessionId != current->sessionId) {
    uploadLog().warning(QStringLiteral("Wrong session id: ") + clippedForLog(*givenSessionId) +
                        QStringLiteral(" (expected: ") + current->sessionId + QLatin1Char(')'));
    throw HttpError(403, QStringLiteral("Invalid session id"));
  }
  const ReceivingFile* stored = current->files.find(*fileId);
  // A skipped file has no token and is refused like an unknown one. That is tested by itself
  // because two empty optionals compare equal.
  if (!stored || !stored->token || FileToken::parse(*token) != stored->token) {
    uploadLog().warning(
        QStringLiteral("Wrong fileId: ") + clippedForLog(*fileId) + QStringLiteral(" (expected: ") +
        (stored ? clippedForLog(stored->file.id) : QStringLiteral("null")) + QLatin1Char(')'));
    throw HttpError(403, QStringLiteral("Invalid token"));
  }

  // Copies, because `current` and `stored` point into the session state, which the update below
  // replaces.
  const QString sessionId = current->sessionId;
  const ReceivingFile receiving = *stored;
  const QString id = *fileId;
  // Sent again after an outcome: it is open once more.
  bool reopened = false;
  // find() cannot come back empty here: the file was looked up above and nothing has waited since.
  // Only the first upload sets the start time.
  server_.updateSession(sessionId, [&id, &reopened](const ReceiveSessionState& state) {
    ReceiveSessionState next = state;
    ReceivingFile& file = *next.files.find(id);
    reopened = isFinishedOrError({file.status});
    file.status = FileStatus::sending;
    if (!next.startTime) next.startTime = nowMs();
    next.status = SessionStatus::sending;
    return next;
  });
  // The counterpart of the decrement in allFilesDone: a file sent again must end once more before
  // the session counts as done.
  if (openFiles_.sessionId == sessionId && reopened) ++openFiles_.count;
  current = server_.session();

  // This platform has no photo gallery to hand files to: everything goes to the folder.
  const bool saveToGallery = false;
  uploadLog().info(QStringLiteral("File type: ") + enumValueName(receiving.file.fileType) +
                   QStringLiteral(", receiveState.saveToGallery: ") +
                   (current->saveToGallery ? QStringLiteral("true") : QStringLiteral("false")) +
                   QStringLiteral(", final saveToGallery: ") +
                   (saveToGallery ? QStringLiteral("true") : QStringLiteral("false")));
  uploadLog().info(QStringLiteral("Destination directory: ") + current->destinationDirectory);
  uploadLog().info(QStringLiteral("Cache directory: ") + current->cacheDirectory);

  const QString desiredName = receiving.desiredName.value_or(receiving.file.fileName);
  std::optional<QString> finalPath;
  // The error is kept as a value and handled after the catch blocks, because C++ allows no
  // co_await inside a handler.
  std::optional<CaughtError> failure;
  bool cut = false;
  // Whether the file had no outcome until this upload gave it one.
  bool wasOpen = false;
  // Shared with saveBody, so the number of bytes is known here even when it throws.
  const auto written = std::make_shared<qint64>(0);
  try {
    finalPath = co_await saveBody(request, sessionId, id, current->destinationDirectory,
                                  desiredName, receiving.file.fileName, receiving.file.metadata,
                                  receiving.file.size, written);
  } catch (const UploadCutError&) {
    cut = true;
    failure = describeCurrentException();
  } catch (...) {
    failure = describeCurrentException();
  }
  if (!self) co_return;

  current = server_.session();
  bool sameSession = current && current->sessionId == sessionId;
  // Only a cut in a session still under way is held; if the session has ended already, the reason
  // for the cut is known.
  if (cut && sameSession && isTransferring(current->status)) {
    // Not failed yet: a cancel from the sender may be on its way, and then the file was cut
    // by that cancel. Its partial data is gone already.
    co_await holdCutUpload();
    if (!self) co_return;
    current = server_.session();
    sameSession = current && current->sessionId == sessionId;
  }
  if (!failure) {
    // The file was saved but the session ended meanwhile, so it gets neither an outcome nor a
    // history entry.
    if (!sameSession || !isTransferring(current->status)) {
      co_await afterCancelNotice(sessionId);
      if (!self) co_return;
      throw HttpError(500, kInvalidServerState);
    }
    server_.updateSession(sessionId, [&](const ReceiveSessionState& state) {
      ReceiveSessionState next = state;
      ReceivingFile& file = *next.files.find(id);
      // Read before the status is overwritten: another upload of the same file may have given it
      // an outcome already.
      wasOpen = !isFinishedOrError({file.status});
      file.status = FileStatus::finished;
      file.path = finalPath;
      file.savedToGallery = saveToGallery;
      // Clears the message left by an earlier failed attempt.
      file.errorMessage = std::nullopt;
      return next;
    });
    HistoryAddition entry{
        .id = id,
        .fileName = desiredName,
        .fileType = receiving.file.fileType,
        .path = finalPath,
        .savedToGallery = saveToGallery,
        .isMessage = false,
        .fileSize = receiving.file.size,
        .senderAlias = current->senderAlias,
        .timestamp = QDateTime::currentDateTimeUtc(),
    };
    // Not waited for: the history writes its file a few times a second at most, and the
    // sender's next file must not wait for that.
    addToReceiveHistory(host_, std::move(entry),
                        QStringLiteral("Could not add the file to the history"));
    uploadLog().info(QStringLiteral("Saved ") + clippedForLog(receiving.file.fileName) +
                     QLatin1Char('.'));
  } else if (!sameSession || !isTransferring(current->status)) {
    // The session was cancelled or closed while this file arrived: the file did not fail, it
    // was cut (its partial data is gone), and its progress stays at the bytes that came.
    uploadLog().info(QStringLiteral("The transfer of ") + clippedForLog(receiving.file.fileName) +
                     QStringLiteral(" was cut by the cancel"));
    co_await afterCancelNotice(sessionId);
    if (!self) co_return;
    throw HttpError(500, kInvalidServerState);
  } else {
    server_.updateSession(sessionId, [&](const ReceiveSessionState& state) {
      ReceiveSessionState next = state;
      ReceivingFile& file = *next.files.find(id);
      wasOpen = !isFinishedOrError({file.status});
      file.status = FileStatus::failed;
      file.errorMessage = failure->error;
      // A file sent again may still carry the path of an earlier success, which must not stand
      // beside a failed status.
      file.path = std::nullopt;
      file.savedToGallery = false;
      return next;
    });
    uploadLog().severe(QStringLiteral("Failed to save file"), failure->error, failure->stackTrace);
  }

  current = server_.session();
  if (!current || current->sessionId != sessionId) {
    throw HttpError(500, kInvalidServerState);
  }
  // A failed file counts in the totals with what reached its file, not as if it had come.
  const double done =
      !failure || receiving.file.size <= 0
          ? 1.0
          : std::min(1.0, static_cast<double>(*written) / static_cast<double>(receiving.file.size));
  // A file that failed after 250 of 1000 bytes ends at 0.25. One with an announced size of 0 ends
  // at 1.0 without a division, and more bytes than announced are capped at 1.0.
  progress_.setProgress(sessionId, id, done);

  if (isTransferring(current->status) && allFilesDone(*current, id, wasOpen)) {
    // One failed file is enough for finishedWithErrors, which still accepts uploads. Once the
    // failed files have been sent again with success, this step runs anew and sets finished.
    const bool anyFailed =
        std::any_of(current->files.begin(), current->files.end(),
                    [](const auto& entry) { return entry.second.status == FileStatus::failed; });
    server_.updateSession(sessionId, [anyFailed](const ReceiveSessionState& state) {
      ReceiveSessionState next = state;
      next.status = anyFailed ? SessionStatus::finishedWithErrors : SessionStatus::finished;
      next.endTime = nowMs();
      return next;
    });
    current = server_.session();
    const ReceiveSettings settings = host_->receiveSettings();
    // Both are needed: the mark shows that the sender was recognised when the session began, and
    // the second lookup drops one who is no longer a favourite.
    const bool favorite = favoriteSessions_.contains(sessionId) &&
                          host_->favoriteAlias(current->sender.fingerprint).has_value();
    // The settings are read now, so a change made during the transfer counts. A message is never
    // quick-saved, as in the request handler.
    if ((settings.quickSave || (settings.quickSaveFromFavorites && favorite)) &&
        !current->message()) {
      const FileType type = receiving.file.fileType;
      // Put off to the event loop so that this upload is answered first: closing the session here
      // would make the check below find none and answer 500 for a saved file. With `this` as
      // context, the call is dropped if the handler is gone.
      QTimer::singleShot(0, this, [this, finalPath, type, saveToGallery] {
        endQuickSave(finalPath, type, saveToGallery);
      });
    }
    uploadLog().info(QStringLiteral("Received all files."));
    host_->maybeAskForReview();
  }

  current = server_.session();
  if (!current || current->sessionId != sessionId) {
    // The answer follows the file's recorded status, not this upload's own result.
    throw HttpError(500, kInvalidServerState);
  } else if (current->files.find(id)->status == FileStatus::finished) {
    request.respondJson(200);
  } else if (!isTransferring(current->status)) {
    throw HttpError(500, kInvalidServerState);
  } else {
    // A failed file leaves the session sending or finished with errors, and both count as
    // transferring, so its sender gets this text rather than the one for an invalid state.
    throw HttpError(500, kCouldNotSave);
  }
}

void ReceiveUploadHandler::endQuickSave(std::optional<QString> lastPath, FileType fileType,
                                        bool gallery) {
  closeSession_();
  uploadLog().info(QStringLiteral("Closing session"));
  presenter_->goHome();
  // The path is that of the upload which ended the session; if that file failed there is none, and
  // no dialog opens.
  if (lastPath && !lastPath->isEmpty())
    presenter_->showOpenFileDialog(*lastPath, fileType, gallery);
}

// While a receiving session exists, the cancel can only mean that one. Without one it is taken as
// the other side cancelling a transfer sent from here, which the host looks up.
QCoro::Task<void> ReceiveUploadHandler::handleCancel(IncomingRequest request, bool v2) {
  const ReceiveSessionState* current = server_.session();
  if (current) {
    const bool wrongVersion = !v2 && !speaksV1(current->sender);
    const bool wrongAddress = request.ip() != current->sender.ip.value_or(QString());
    // The sender learns the session id only from the answer to its request, after the user has
    // decided, so while the session waits none is asked for.
    const bool wrongSession =
        v2 && current->status != SessionStatus::waiting &&
        request.queryParameter(QStringLiteral("sessionId")) != current->sessionId;
    // A session finished with errors still takes uploads but can no longer be cancelled by the
    // sender.
    const bool wrongState =
        current->status != SessionStatus::waiting && current->status != SessionStatus::sending;
    if (wrongVersion || wrongAddress || wrongSession || wrongState) {
      throw HttpError(403, kNoPermission);
    }
    cancelBySender();
    request.respondJson(200);
    co_return;
  }
  const std::optional<QString> remoteSessionId =
      v2 ? request.queryParameter(QStringLiteral("sessionId")) : std::nullopt;
  // The older route has no session id, so the host gets only the address to go by.
  if ((v2 && !remoteSessionId) ||
      !host_->cancelSendSessionByReceiver(remoteSessionId, request.ip())) {
    throw HttpError(403, kNoPermission);
  }
  request.respondJson(200);
}

void ReceiveUploadHandler::cancelBySender() {
  const ReceiveSessionState* current = server_.session();
  if (!current) return;
  // The user may still be looking at the request, which no longer has anything to decide.
  if (current->status == SessionStatus::waiting) presenter_->closePagesAboveReceive();
  // The status must change before the files are aborted and the held uploads wake: they read it to
  // see that they were cut by a cancel, and would otherwise be recorded as failed.
  server_.updateSession(current->sessionId, [](const ReceiveSessionState& state) {
    ReceiveSessionState next = state;
    next.status = SessionStatus::canceledBySender;
    next.endTime = nowMs();
    return next;
  });
  abortUploads();
  // The list is emptied first, so an upload that is held while the others wake cannot disturb the
  // loop.
  for (AnswerChannel<bool>& held : std::exchange(heldCuts_, {})) held.resolve(true);
  presenter_->senderCanceled(current->sessionId);
}

// Waits until the sender cancels or the hold time runs out. The channel's value is not read: the
// caller looks at the session again to learn which it was.
QCoro::Task<void> ReceiveUploadHandler::holdCutUpload() {
  // Holds that ran out are removed here, since their timer only resolves them.
  heldCuts_.removeIf([](const AnswerChannel<bool>& held) { return held.isDone(); });
  AnswerChannel<bool> decided;
  heldCuts_.append(decided);
  // Without a context object: the held upload wakes even when this handler is gone.
  QTimer::singleShot(kCutUploadHoldMs, [decided]() mutable { decided.resolve(false); });
  co_await decided.wait();
}

// Makes the uploads ended by a cancel hold their answers until `noticeSettled` is resolved;
// afterCancelNotice does the waiting.
void ReceiveUploadHandler::holdAnswersUntil(const QString& sessionId,
                                            AnswerChannel<bool> noticeSettled) {
  // Settled notices are dropped as new ones come; there is one per cancel at most.
  for (auto it = cancelNotices_.begin(); it != cancelNotices_.end();) {
    // erase() already returns the next entry, so the iterator is advanced only when nothing was
    // removed.
    it = it.value().isDone() ? cancelNotices_.erase(it) : std::next(it);
  }
  cancelNotices_.emplace(sessionId, std::move(noticeSettled));
}

// Returns at once when the session has no notice or its notice is settled.
QCoro::Task<void> ReceiveUploadHandler::afterCancelNotice(QString sessionId) {
  const auto notice = cancelNotices_.constFind(sessionId);
  if (notice == cancelNotices_.constEnd() || notice.value().isDone()) co_return;
  // A copy of the channel, because the entry can be removed from the table during the wait.
  const AnswerChannel<bool> settled = notice.value();
  co_await settled.wait();
}

void ReceiveUploadHandler::abortUploads() {
  // A copy is walked because an upload that ends takes its file out of `uploads_`, which must not
  // change under the loop.
  const QSet<SavingFile*> uploads = uploads_;
  for (SavingFile* file : uploads) file->abort();
}

}  // namespace bryndle
