#include "provider/network/receive_controller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include "common/api_route.h"
#include "common/model/dto/prepare_upload_request_dto.h"
#include "common/model/dto/prepare_upload_response_dto.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/traced_error.h"
#include "core/record_json.h"
#include "model/settings_state.h"
#include "provider/network/server/http_error.h"
#include "provider/progress_notifier.h"
#include "util/native/file_save_error.h"
#include "util/native/file_saver.h"
#include "util/native/saving_file.h"

namespace bryndle {

namespace {

const Logger& log() {
  static const Logger logger{QString(logger_names::receiveController)};
  return logger;
}

const QString kInvalidState = QStringLiteral("Server is in invalid state");
const QString kCouldNotSave =
    QStringLiteral("Could not save file. Check receiving device for more information.");
const QString kNoPermission = QStringLiteral("No permission");

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

bool isTransferring(SessionStatus status) {
  return status == SessionStatus::sending || status == SessionStatus::finishedWithErrors;
}

// An upload's file, known to the controller while it is written so that ending the session
// can stop it; forgotten however the upload ends.
struct RunningUpload {
  RunningUpload(QPointer<ReceiveController> owner, QSet<SavingFile*>& uploads, SavingFile* file)
      : owner(std::move(owner)), uploads(uploads), file(file) {
    uploads.insert(file);
  }
  ~RunningUpload() {
    if (owner) uploads.remove(file);
  }
  RunningUpload(const RunningUpload&) = delete;
  RunningUpload& operator=(const RunningUpload&) = delete;

  QPointer<ReceiveController> owner;
  QSet<SavingFile*>& uploads;
  SavingFile* file;
};

QCoro::Task<void> notifySender(std::shared_ptr<ReceiveHost> host, Device sender,
                               QString sessionId) {
  try {
    co_await host->notifySenderOfCancel(std::move(sender), std::move(sessionId));
  } catch (...) {
    log().warning(QStringLiteral("Failed to notify sender"), currentExceptionText());
  }
}

// A failure to keep the entry is logged; the transfer goes on without it.
QCoro::Task<void> addToHistory(std::shared_ptr<ReceiveHost> host, HistoryAddition entry,
                               QString failureText) {
  try {
    co_await host->addHistoryEntry(std::move(entry));
  } catch (...) {
    log().warning(failureText, currentExceptionText());
  }
}

// Decodes a transfer request on a pooled thread: a body at the size cap lists a hundred
// thousand files or more, and reading it would hold up every other device for seconds.
// Nothing when the body is not a transfer request.
QCoro::Task<std::optional<PrepareUploadRequestDto>> decodeTransferRequest(QByteArray body,
                                                                          BackgroundRunner runner) {
  const AnswerChannel<std::optional<PrepareUploadRequestDto>> decoded;
  runner([body = std::move(body), decoded] {
    std::optional<PrepareUploadRequestDto> dto;
    try {
      const ordered_json json = parseJson(QString::fromUtf8(body).toStdString());
      if (!json.is_object()) throw DecodeError("not an object");
      dto = fromJson<PrepareUploadRequestDto>(json);
    } catch (const std::exception&) {
      dto.reset();
    }
    // Resolved on the main thread, whose event loop resumes the handler.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [decoded, dto = std::move(dto)]() mutable {
          AnswerChannel<std::optional<PrepareUploadRequestDto>> channel = decoded;
          channel.resolve(std::move(dto));
        },
        Qt::QueuedConnection);
  });
  const std::optional<std::optional<PrepareUploadRequestDto>> result = co_await decoded.wait();
  co_return result ? *result : std::nullopt;
}

}  // namespace

void HeadlessReceivePresenter::setController(ReceiveController* controller) {
  controller_ = controller;
}

void HeadlessReceivePresenter::showIncomingRequest(const QString&) {
  // Declined from the event loop: the request handler is still between its steps here.
  QTimer::singleShot(0, [controller = controller_] {
    if (controller) controller->declineFileRequest();
  });
}

void HeadlessReceivePresenter::senderCanceled(const QString& sessionId) {
  QTimer::singleShot(0, [controller = controller_, sessionId] {
    if (controller) controller->closeSessionWithId(sessionId);
  });
}

ReceiveController::ReceiveController(ServerUtils server, std::shared_ptr<ReceiveHost> host,
                                     std::shared_ptr<ReceivePresenter> presenter,
                                     ProgressNotifier& progress,
                                     SelectedReceivingFilesNotifier& selection,
                                     FileSaver& fileSaver, QObject* parent)
    : QObject(parent),
      server_(std::move(server)),
      host_(std::move(host)),
      presenter_(std::move(presenter)),
      progress_(progress),
      selection_(selection),
      fileSaver_(&fileSaver),
      backgroundRunner_([](std::function<void()> work) {
        QThreadPool::globalInstance()->start(std::move(work));
      }) {}

ReceiveController::~ReceiveController() { abortUploads(); }

void ReceiveController::installRoutes(SimpleServerRouteBuilder& routes,
                                      const ReceiveRouteValues& values) {
  const QPointer<ReceiveController> self(this);
  const auto gone = [](const IncomingRequest&) -> QCoro::Task<void> {
    throw HttpError(500, kInvalidState);
  };
  for (const bool v2 : {false, true}) {
    const QString prepare = v2 ? QStringLiteral("/api/skiffra/v2/prepare-upload")
                               : QStringLiteral("/api/skiffra/v1/send-request");
    routes.post(prepare, [self, values, v2, gone](IncomingRequest request) {
      return self ? self->prepareUploadHandler(std::move(request), values, v2) : gone(request);
    });
    routes.post(v2 ? v2Path(ApiRoute::upload) : v1Path(ApiRoute::upload),
                [self, v2, gone](IncomingRequest request) {
                  return self ? self->uploadHandler(std::move(request), v2) : gone(request);
                });
    routes.post(v2 ? v2Path(ApiRoute::cancel) : v1Path(ApiRoute::cancel),
                [self, v2, gone](IncomingRequest request) {
                  return self ? self->cancelHandler(std::move(request), v2) : gone(request);
                });
  }
}

bool ReceiveController::allFilesDone(const ReceiveSessionState& session,
                                     const QString& doneFileId) {
  if (openFiles_.sessionId != session.sessionId) {
    std::vector<FileStatus> statuses;
    for (const auto& [id, file] : session.files) statuses.push_back(file.status);
    return isFinishedOrError(statuses);
  }
  if (const ReceivingFile* file = session.files.find(doneFileId);
      file && isFinishedOrError({file->status})) {
    openFiles_.ids.remove(doneFileId);
  }
  return openFiles_.ids.isEmpty();
}

const ReceiveSessionState* ReceiveController::session() const {
  const std::optional<ServerState>& state = server_.getStateOrNull();
  if (!state || !state->session) return nullptr;
  return &*state->session;
}

void ReceiveController::updateSession(
    const QString& sessionId,
    const std::function<ReceiveSessionState(const ReceiveSessionState&)>& change) {
  const ReceiveSessionState* current = session();
  if (!current || current->sessionId != sessionId) return;
  server_.setState([&change](const ServerState& state) {
    ServerState next = state;
    next.session = change(*state.session);
    return next;
  });
}

std::optional<HttpError> ReceiveController::checkPin(const std::optional<QString>& pin,
                                                     OrderedMap<QString, int>& attempts,
                                                     const IncomingRequest& request) {
  if (!pin || pin->isEmpty()) return std::nullopt;
  const QString ip = request.ip();
  const int count = attempts.find(ip) ? *attempts.find(ip) : 0;
  if (count >= 3) return HttpError(429, QStringLiteral("Too many attempts."));
  const std::optional<QString> given = request.queryParameter(QStringLiteral("pin"));
  if (given == *pin) return std::nullopt;
  if (!given || given->isEmpty()) return HttpError(401, QStringLiteral("Invalid pin."));
  attempts.insertOrAssign(ip, count + 1);
  return count == 2 ? HttpError(429, QStringLiteral("Too many attempts."))
                    : HttpError(401, QStringLiteral("Invalid pin."));
}

// Over HTTPS only the client's certificate proves who sends: a favourite matches only when
// that certificate carries the announced fingerprint.
std::optional<QString> ReceiveController::favoriteAliasOf(const InfoRegisterDto& info,
                                                          const IncomingRequest& request) const {
  if (!info.fingerprint || info.fingerprint->isEmpty()) return std::nullopt;
  const std::optional<ServerState>& state = server_.getStateOrNull();
  if (state && state->https && request.clientFingerprint() != info.fingerprint) return std::nullopt;
  return host_->favoriteAlias(*info.fingerprint);
}

QCoro::Task<void> ReceiveController::prepareUploadHandler(IncomingRequest request,
                                                          ReceiveRouteValues values, bool v2) {
  const QPointer<ReceiveController> self(this);
  if (!server_.getStateOrNull()) {
    throw HttpError(500, kInvalidState);
  }
  if (session()) {
    throw HttpError(409, QStringLiteral("Blocked by another session"));
  }

  ReceiveSettings settings = host_->receiveSettings();
  {
    OrderedMap<QString, int> attempts = server_.getStateOrNull()->pinAttempts;
    const std::optional<HttpError> refusal = checkPin(settings.receivePin, attempts, request);
    if (!(attempts == server_.getStateOrNull()->pinAttempts)) {
      server_.setState([&attempts](const ServerState& state) {
        ServerState next = state;
        next.pinAttempts = attempts;
        return next;
      });
    }
    if (refusal) throw *refusal;
  }

  QByteArray body = co_await request.readBody();
  if (!self) co_return;
  std::optional<PrepareUploadRequestDto> decoded =
      co_await decodeTransferRequest(std::move(body), backgroundRunner_);
  if (!self) co_return;
  if (!decoded) {
    throw HttpError(400, QStringLiteral("Request body malformed"));
  }
  PrepareUploadRequestDto dto = std::move(*decoded);
  if (dto.files.empty()) {
    throw HttpError(400, QStringLiteral("Request must contain at least one file"));
  }

  const QString destination = settings.destination && !settings.destination->isEmpty()
                                  ? *settings.destination
                                  : host_->defaultDownloadDirectory();
  const QString cacheDirectory = host_->temporaryDirectory();
  const QString sessionId = newUuid();
  log().info(QStringLiteral("Session Id: ") + sessionId);
  log().info(QStringLiteral("Destination Directory: ") + destination);
  log().info(QStringLiteral("SaveToGallery Setting: ") +
             (settings.saveToGallery ? QStringLiteral("true") : QStringLiteral("false")));

  // The check for a session and the creation of this one are one step: nothing waits between.
  if (!server_.getStateOrNull()) {
    throw HttpError(500, kInvalidState);
  }
  if (session()) {
    throw HttpError(409, QStringLiteral("Blocked by another session"));
  }
  const std::optional<QString> favoriteAlias = favoriteAliasOf(dto.info, request);
  ReceiveSessionState created;
  created.sessionId = sessionId;
  created.status = SessionStatus::waiting;
  created.sender = toDevice(dto.info, request.ip(), values.port, values.https);
  created.senderAlias = favoriteAlias.value_or(dto.info.alias);
  for (const auto& [key, file] : dto.files) {
    (void)key;
    created.files.insertOrAssign(file.id, ReceivingFile{.file = file});
  }
  created.destinationDirectory = destination;
  created.cacheDirectory = cacheDirectory;
  const ReceiveResponseHandler channel;
  created.responseHandler = channel;
  server_.setState([&created](const ServerState& state) {
    ServerState next = state;
    next.session = created;
    return next;
  });
  if (favoriteAlias) favoriteSessions_.insert(sessionId);

  const std::optional<QString> message = created.message();
  const bool quickSave =
      !message && (settings.quickSave || (settings.quickSaveFromFavorites && favoriteAlias));

  std::optional<OrderedMap<QString, QString>> decision;
  if (quickSave) {
    OrderedMap<QString, QString> all;
    for (const auto& [id, file] : created.files) all.insertOrAssign(id, file.file.fileName);
    decision = std::move(all);
  } else {
    presenter_->bringWindowForward();
    if (message) {
      // Named first: a braced temporary inside co_await is destroyed twice by GCC 12.
      HistoryAddition entry{
          .id = newUuid(),
          .fileName = *message,
          .fileType = FileType::text,
          .path = std::nullopt,
          .savedToGallery = false,
          .isMessage = true,
          .fileSize = message->toUtf8().size(),
          .senderAlias = created.senderAlias,
          .timestamp = QDateTime::currentDateTimeUtc(),
      };
      auto adding = addToHistory(host_, std::move(entry),
                                 QStringLiteral("Could not add the message to the history"));
      co_await std::move(adding);
      if (!self) co_return;
    }
    if (const ReceiveSessionState* current = session();
        current && current->sessionId == sessionId) {
      presenter_->showIncomingRequest(sessionId);
    }
    decision = co_await channel.wait();
    if (!self) co_return;
  }

  const ReceiveSessionState* current = session();
  if (!current || current->sessionId != sessionId) {
    throw HttpError(500, kInvalidState);
  }
  if (!decision) {
    closeSession();
    throw HttpError(403, QStringLiteral("File request declined by recipient"));
  }
  if (decision->empty()) {
    closeSession();
    request.respond(204, QByteArrayLiteral("application/json; charset=utf-8"), QByteArray());
    co_return;
  }

  updateSession(sessionId, [&decision](const ReceiveSessionState& state) {
    ReceiveSessionState next = state;
    OrderedMap<QString, ReceivingFile> files;
    for (const auto& [id, file] : state.files) {
      ReceivingFile updated = file;
      if (const QString* name = decision->find(id)) {
        updated.status = FileStatus::queue;
        updated.token = newUuid();
        updated.desiredName = *name;
      } else {
        updated.status = FileStatus::skipped;
        updated.token = std::nullopt;
      }
      files.insertOrAssign(id, std::move(updated));
    }
    next.files = std::move(files);
    next.status = SessionStatus::sending;
    next.responseHandler = std::nullopt;
    return next;
  });
  if (quickSave) presenter_->showProgress(sessionId);

  current = session();
  if (!current || current->sessionId != sessionId) {
    throw HttpError(500, kInvalidState);
  }
  OrderedMap<QString, QString> tokens;
  openFiles_ = OpenFiles{sessionId, {}};
  for (const auto& [id, file] : current->files) {
    if (!file.token) continue;
    tokens.insertOrAssign(id, *file.token);
    openFiles_.ids.insert(id);
  }
  if (v2) {
    request.respondJson(200,
                        toJson(PrepareUploadResponseDto{.sessionId = sessionId, .files = tokens}));
  } else {
    request.respondJson(200, toJson(tokens));
  }
}

QCoro::Task<QString> ReceiveController::saveBody(IncomingRequest request, QString sessionId,
                                                 QString fileId, QString destination, QString name,
                                                 std::optional<FileMetadata> metadata,
                                                 std::int64_t size) {
  const QPointer<ReceiveController> self(this);
  if (!fileSaver_) throw FileSaveError(QStringLiteral("The file saver has stopped"));
  FileSaveRequest saveRequest{
      .destination = destination,
      .name = name,
      .lastModified = metadata ? metadata->lastModified : std::nullopt,
      .lastAccessed = metadata ? metadata->lastAccessed : std::nullopt,
      .onProgress =
          [self, sessionId, fileId, size](qint64 written) {
            if (self && size != 0 && self->session() && self->session()->sessionId == sessionId) {
              self->progress_.setProgress(sessionId, fileId,
                                          static_cast<double>(written) / static_cast<double>(size));
            }
          },
  };
  // Not waiting for the file to exist: the body is read meanwhile, and a small file is
  // created, written and closed in one turn of the saver's thread. Ending the session aborts
  // the file, whether it exists yet or not.
  std::unique_ptr<SavingFile> file = fileSaver_->start(std::move(saveRequest));
  const RunningUpload running(self, uploads_, file.get());
  connect(file.get(), &SavingFile::opened, this, [name, saving = file.get()] {
    log().info(QStringLiteral("Saving ") + clippedForLog(name) + QStringLiteral(" to ") +
               clippedForLog(saving->path()));
  });
  // A chunked body has no length of its own: the file's announced size stands in for it, so
  // that an endless body cannot fill the disk and a short one is not taken for the file.
  const bool checkSize = request.isChunked();
  qint64 received = 0;
  bool bodyEnded = false;
  try {
    while (true) {
      std::optional<QByteArray> chunk = co_await request.readChunk();
      if (!chunk) {
        bodyEnded = true;
        break;
      }
      received += chunk->size();
      if (checkSize && received > size) break;
      if (file->write(*chunk)) continue;
      if (!co_await file->waitUntilReady()) break;
    }
  } catch (const HttpBodyError& error) {
    file->abort();
    throw FileSaveError(QString::fromUtf8(error.what()));
  }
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

QCoro::Task<void> ReceiveController::uploadHandler(IncomingRequest request, bool v2) {
  const QPointer<ReceiveController> self(this);
  const ReceiveSessionState* current = session();
  if (!current) {
    log().warning(QStringLiteral("No session"));
    throw HttpError(409, QStringLiteral("No session"));
  }
  const QString ip = request.ip();
  const QString senderIp = current->sender.ip.value_or(QString());
  if (ip != senderIp) {
    log().warning(QStringLiteral("Invalid ip address: ") + ip + QStringLiteral(" (expected: ") +
                  senderIp + QLatin1Char(')'));
    throw HttpError(403, QStringLiteral("Invalid IP address: ") + ip);
  }
  if (!isTransferring(current->status)) {
    log().warning(QStringLiteral("Wrong state: ") + enumValueName(current->status));
    throw HttpError(409, QStringLiteral("Recipient is in wrong state"));
  }
  const std::optional<QString> fileId = request.queryParameter(QStringLiteral("fileId"));
  const std::optional<QString> token = request.queryParameter(QStringLiteral("token"));
  const std::optional<QString> givenSessionId = request.queryParameter(QStringLiteral("sessionId"));
  if (!fileId || !token || (v2 && !givenSessionId)) {
    log().warning(QStringLiteral("Missing parameters: fileId=") +
                  clippedForLog(fileId.value_or(QStringLiteral("null"))) +
                  QStringLiteral(", sessionId=") +
                  clippedForLog(givenSessionId.value_or(QStringLiteral("null"))));
    throw HttpError(400, QStringLiteral("Missing parameters"));
  }
  if (v2 && *givenSessionId != current->sessionId) {
    log().warning(QStringLiteral("Wrong session id: ") + clippedForLog(*givenSessionId) +
                  QStringLiteral(" (expected: ") + current->sessionId + QLatin1Char(')'));
    throw HttpError(403, QStringLiteral("Invalid session id"));
  }
  const ReceivingFile* stored = current->files.find(*fileId);
  if (!stored || stored->token != token) {
    log().warning(
        QStringLiteral("Wrong fileId: ") + clippedForLog(*fileId) + QStringLiteral(" (expected: ") +
        (stored ? clippedForLog(stored->file.id) : QStringLiteral("null")) + QLatin1Char(')'));
    throw HttpError(403, QStringLiteral("Invalid token"));
  }

  const QString sessionId = current->sessionId;
  const ReceivingFile receiving = *stored;
  const QString id = *fileId;
  updateSession(sessionId, [&id](const ReceiveSessionState& state) {
    ReceiveSessionState next = state;
    next.files.find(id)->status = FileStatus::sending;
    if (!next.startTime) next.startTime = nowMs();
    next.status = SessionStatus::sending;
    return next;
  });
  if (openFiles_.sessionId == sessionId) openFiles_.ids.insert(id);
  current = session();

  // This platform has no photo gallery to hand files to: everything goes to the folder.
  const bool saveToGallery = false;
  log().info(QStringLiteral("File type: ") + enumValueName(receiving.file.fileType) +
             QStringLiteral(", receiveState.saveToGallery: ") +
             (current->saveToGallery ? QStringLiteral("true") : QStringLiteral("false")) +
             QStringLiteral(", final saveToGallery: ") +
             (saveToGallery ? QStringLiteral("true") : QStringLiteral("false")));
  log().info(QStringLiteral("Destination directory: ") + current->destinationDirectory);
  log().info(QStringLiteral("Cache directory: ") + current->cacheDirectory);

  const QString desiredName = receiving.desiredName.value_or(receiving.file.fileName);
  std::optional<QString> finalPath;
  std::optional<CaughtError> failure;
  try {
    finalPath = co_await saveBody(request, sessionId, id, current->destinationDirectory,
                                  desiredName, receiving.file.metadata, receiving.file.size);
  } catch (...) {
    failure = describeCurrentException();
  }
  if (!self) co_return;

  current = session();
  const bool sameSession = current && current->sessionId == sessionId;
  if (!failure) {
    if (!sameSession || !isTransferring(current->status)) {
      throw HttpError(500, kInvalidState);
    }
    updateSession(sessionId, [&](const ReceiveSessionState& state) {
      ReceiveSessionState next = state;
      ReceivingFile& file = *next.files.find(id);
      file.status = FileStatus::finished;
      file.path = finalPath;
      file.savedToGallery = saveToGallery;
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
    addToHistory(host_, std::move(entry), QStringLiteral("Could not add the file to the history"));
    log().info(QStringLiteral("Saved ") + clippedForLog(receiving.file.fileName) +
               QLatin1Char('.'));
  } else if (sameSession && !isTransferring(current->status)) {
    // The session was cancelled while this file arrived: the file did not fail, it was cut
    // (its partial data is gone), and its progress stays at the bytes that really came.
    log().info(QStringLiteral("The transfer of ") + clippedForLog(receiving.file.fileName) +
               QStringLiteral(" was cut by the cancel"));
    throw HttpError(500, kInvalidState);
  } else {
    updateSession(sessionId, [&](const ReceiveSessionState& state) {
      ReceiveSessionState next = state;
      ReceivingFile& file = *next.files.find(id);
      file.status = FileStatus::failed;
      file.errorMessage = failure->error;
      file.path = std::nullopt;
      file.savedToGallery = false;
      return next;
    });
    log().severe(QStringLiteral("Failed to save file"), failure->error, failure->stackTrace);
  }

  current = session();
  if (!current || current->sessionId != sessionId) {
    throw HttpError(500, kInvalidState);
  }
  progress_.setProgress(sessionId, id, 1.0);

  if (isTransferring(current->status) && allFilesDone(*current, id)) {
    const bool anyFailed =
        std::any_of(current->files.begin(), current->files.end(),
                    [](const auto& entry) { return entry.second.status == FileStatus::failed; });
    updateSession(sessionId, [anyFailed](const ReceiveSessionState& state) {
      ReceiveSessionState next = state;
      next.status = anyFailed ? SessionStatus::finishedWithErrors : SessionStatus::finished;
      next.endTime = nowMs();
      return next;
    });
    current = session();
    const ReceiveSettings settings = host_->receiveSettings();
    const bool favorite = favoriteSessions_.contains(sessionId) &&
                          host_->favoriteAlias(current->sender.fingerprint).has_value();
    if ((settings.quickSave || (settings.quickSaveFromFavorites && favorite)) &&
        !current->message()) {
      const FileType type = receiving.file.fileType;
      QTimer::singleShot(0, this, [this, finalPath, type, saveToGallery] {
        endQuickSave(finalPath, type, saveToGallery);
      });
    }
    log().info(QStringLiteral("Received all files."));
    host_->maybeAskForReview();
  }

  current = session();
  if (!current || current->sessionId != sessionId) {
    throw HttpError(500, kInvalidState);
  } else if (current->files.find(id)->status == FileStatus::finished) {
    request.respondJson(200);
  } else if (!isTransferring(current->status)) {
    throw HttpError(500, kInvalidState);
  } else {
    throw HttpError(500, kCouldNotSave);
  }
}

void ReceiveController::endQuickSave(std::optional<QString> lastPath, FileType fileType,
                                     bool gallery) {
  closeSession();
  log().info(QStringLiteral("Closing session"));
  presenter_->goHome();
  if (lastPath && !lastPath->isEmpty())
    presenter_->showOpenFileDialog(*lastPath, fileType, gallery);
}

QCoro::Task<void> ReceiveController::cancelHandler(IncomingRequest request, bool v2) {
  const ReceiveSessionState* current = session();
  if (current) {
    const bool wrongVersion = !v2 && current->sender.version != QLatin1String("1.0");
    const bool wrongAddress = request.ip() != current->sender.ip.value_or(QString());
    const bool wrongSession =
        v2 && current->status != SessionStatus::waiting &&
        request.queryParameter(QStringLiteral("sessionId")) != current->sessionId;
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
  if ((v2 && !remoteSessionId) ||
      !host_->cancelSendSessionByReceiver(remoteSessionId, request.ip())) {
    throw HttpError(403, kNoPermission);
  }
  request.respondJson(200);
}

void ReceiveController::cancelBySender() {
  const ReceiveSessionState* current = session();
  if (!current) return;
  if (current->status == SessionStatus::waiting) presenter_->closePagesAboveReceive();
  updateSession(current->sessionId, [](const ReceiveSessionState& state) {
    ReceiveSessionState next = state;
    next.status = SessionStatus::canceledBySender;
    next.endTime = nowMs();
    return next;
  });
  abortUploads();
  presenter_->senderCanceled(current->sessionId);
}

void ReceiveController::abortUploads() {
  const QSet<SavingFile*> uploads = uploads_;
  for (SavingFile* file : uploads) file->abort();
}

void ReceiveController::acceptFileRequest(ReceiveSelection selection) {
  const ReceiveSessionState* current = session();
  if (!current || !current->responseHandler) return;
  ReceiveResponseHandler channel = *current->responseHandler;
  channel.resolve(std::move(selection));
}

void ReceiveController::declineFileRequest() {
  const ReceiveSessionState* current = session();
  if (!current || !current->responseHandler) return;
  ReceiveResponseHandler channel = *current->responseHandler;
  channel.close();
}

void ReceiveController::acceptFromPage() {
  const ReceiveSessionState* current = session();
  if (!current) return;
  if (current->message()) {
    acceptFileRequest({});
    return;
  }
  const QString sessionId = current->sessionId;
  acceptFileRequest(selection_.state());
  presenter_->showProgress(sessionId);
}

void ReceiveController::closeSession() {
  const ReceiveSessionState* current = session();
  if (!current) return;
  const QString sessionId = current->sessionId;
  const std::optional<ReceiveResponseHandler> channel = current->responseHandler;
  server_.setState([](const ServerState& state) {
    ServerState next = state;
    next.session = std::nullopt;
    return next;
  });
  favoriteSessions_.remove(sessionId);
  progress_.removeSession(sessionId);
  abortUploads();
  // A request still waiting for the user is answered instead of being left open.
  if (channel) {
    ReceiveResponseHandler pending = *channel;
    pending.close();
  }
}

void ReceiveController::closeSessionWithId(const QString& sessionId) {
  const ReceiveSessionState* current = session();
  if (current && current->sessionId == sessionId) closeSession();
}

QCoro::Task<void> ReceiveController::cancelSession() {
  const ReceiveSessionState* current = session();
  if (!current) co_return;
  notifySender(host_, current->sender, current->sessionId);  // not waited for
  closeSession();
}

void ReceiveController::setSessionSaveToGallery(bool saveToGallery) {
  const ReceiveSessionState* current = session();
  if (!current) return;
  updateSession(current->sessionId, [saveToGallery](const ReceiveSessionState& state) {
    ReceiveSessionState next = state;
    next.saveToGallery = saveToGallery;
    return next;
  });
}

void ReceiveController::setSessionDestinationDir(QString directory) {
  const ReceiveSessionState* current = session();
  if (!current) return;
  directory.replace(QLatin1Char('\\'), QLatin1Char('/'));
  updateSession(current->sessionId, [&directory](const ReceiveSessionState& state) {
    ReceiveSessionState next = state;
    next.destinationDirectory = directory;
    return next;
  });
}

}  // namespace bryndle
