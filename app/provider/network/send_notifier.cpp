/*
 * Runs each outgoing transfer as a coroutine over a map of session snapshots. `startSession`
 * records the session, posts the offer until the receiver decides, stores the tokens it answers,
 * and hands over to `sendLoop`, whose workers drain one shared queue through `sendFile` before
 * `finish` settles the outcome. State changes are made on a copy that replaces the whole map, so a
 * pointer obtained from `session()` must not be used after one. A cancel or close can happen
 * during any wait: it changes or erases the session, and the suspended coroutine notices that when
 * it resumes by checking `self` first and the session next.
 */
#include "provider/network/send_notifier.h"

#include <QBuffer>
#include <QDateTime>
#include <QUrl>

#include <deque>

#include "common/api_route.h"
#include "common/http/http_client_collection.h"
#include "common/http/send_error_message.h"
#include "common/model/dto/prepare_upload_request_dto.h"
#include "common/model/dto/prepare_upload_response_dto.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/sleep_async.h"
#include "common/util/traced_error.h"
#include "common/util/uuid.h"
#include "core/record_json.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/progress_notifier.h"

namespace bryndle {
namespace {

// Built on first use, so no logger depends on the initialisation order of statics in other
// translation units.
const Logger& sendLogger() {
  static const Logger logger{QString(logger_names::send)};
  return logger;
}

// The receiver may wait for its user before it answers; before asking for a PIN again the
// sender pauses so that the receiver's refusal is seen first.
constexpr std::int64_t kPinRetryDelayMs = 500;

// Only the path depends on the protocol version the target speaks. A target without an `ip` gives
// a URL with an empty host.
QUrl transferRequestUrl(const Device& target) {
  QUrl url;
  url.setScheme(target.https ? QStringLiteral("https") : QStringLiteral("http"));
  url.setHost(target.ip.value_or(QString()));
  url.setPort(target.port);
  url.setPath(speaksV1(target) ? transferRequestV1Path() : transferRequestV2Path());
  return url;
}

InfoRegisterDto infoOf(const Device& own) {
  return InfoRegisterDto{own.alias,
                         QStringLiteral("2.1"),
                         own.deviceModel,
                         own.deviceType,
                         own.fingerprint,
                         own.port,
                         own.https ? ProtocolType::https : ProtocolType::http,
                         own.download};
}

// `queue` and `sending` are not final. An upload cut by a cancel stays at `sending`, so a session
// holding one does not count as complete when a retry ends.
bool isFinal(FileStatus status) {
  return status == FileStatus::finished || status == FileStatus::failed ||
         status == FileStatus::skipped;
}

// Sent without waiting: the session is already gone on this side whatever the answer is.
QCoro::Task<void> postCancel(HttpClient client, ClientRequest request) {
  // The caller drops the task without awaiting it, so the client and the request are parameters by
  // value that live in the coroutine frame. Nobody could receive an exception either, which is why
  // it ends in the log.
  try {
    co_await client.send(std::move(request));
  } catch (...) {
    sendLogger().warning(QStringLiteral("Error while canceling session"), currentExceptionText());
  }
}

}  // namespace

SendNotifier::SendNotifier(SendNotifierDependencies dependencies, QObject* parent)
    : Service(SendSessions{}, parent), deps_(std::move(dependencies)) {}

SendNotifier::~SendNotifier() {
  // Requests still waiting for an answer would otherwise hold their connections for days.
  for (const auto& token : std::as_const(pendingRequests_)) token.cancel();
}

bool SendNotifier::mayBeTheReceiversCancel(const QString& error) {
  // What a receiver answers an upload once its session has ended, and the transport
  // failures of a connection it closed; any other answer ("[403] Invalid token", "[500]
  // Could not save file...") is a failure of its own.
  static const QStringList sessionEnded{QStringLiteral("[500] Server is in invalid state"),
                                        QStringLiteral("[409] No session"),
                                        QStringLiteral("[409] Recipient is in wrong state")};
  if (sessionEnded.contains(error)) return true;
  // Answers with a status start with their code in brackets, so a text without a bracket is taken
  // for a transport failure. "[403] Invalid token" is not in the list and starts with '[', giving
  // false; "Connection closed" gives true.
  return !error.startsWith(QLatin1Char('['));
}

QString SendNotifier::humanErrorMessage(const std::exception& error) {
  // The qualification matters: unqualified, the name would find this member and call itself for
  // ever.
  return bryndle::humanErrorMessage(error);
}

std::int64_t SendNotifier::now() const {
  // `deps_.now` is optional; without it the wall clock is used, in the same unit.
  return deps_.now ? deps_.now() : QDateTime::currentMSecsSinceEpoch();
}

void SendNotifier::updateSession(const QString& sessionId, const SessionChange& change) {
  // `change` gets null when the session does not exist, and answering nullopt leaves the state
  // untouched. A value answered for an unknown id would be inserted, so the changes passed in
  // answer nullopt for null; otherwise a late upload result would bring a closed session back.
  auto next = change(state().find(sessionId));
  if (!next) return;
  SendSessions sessions = state();
  sessions.insertOrAssign(sessionId, std::move(*next));
  setState(std::move(sessions));
}

void SendNotifier::setFileStatus(const QString& sessionId, const QString& fileId, FileStatus status,
                                 std::optional<QString> errorMessage) {
  updateSession(sessionId, [&](const SendSessionState* current) -> std::optional<SendSessionState> {
    if (!current) return std::nullopt;
    const SendingFile* file = current->files.find(fileId);
    if (!file) return std::nullopt;
    SendSessionState next = *current;
    // The message is passed on even when it is absent, so a new status also clears the error left
    // by an earlier attempt.
    next.files.insertOrAssign(fileId,
                              file->copyWith({.status = status, .errorMessage = {errorMessage}}));
    return next;
  });
}

void SendNotifier::setStatus(const QString& sessionId, SessionStatus status,
                             std::optional<QString> errorMessage, bool stamped) {
  updateSession(sessionId, [&](const SendSessionState* current) -> std::optional<SendSessionState> {
    if (!current) return std::nullopt;
    SendSessionState next = *current;
    next.status = status;
    // Unlike `setFileStatus`, an absent message keeps the one already stored. The end time is
    // written only when `stamped` is set, as `finish` and `cancelSessionByReceiver` do; a session
    // that ends before its uploads start gets none.
    if (errorMessage) next.errorMessage = errorMessage;
    if (stamped) next.endTime = now();
    return next;
  });
}

QCoro::Task<void> SendNotifier::startSession(bool background, std::vector<CrossFile> items,
                                             Device target) {
  QPointer<SendNotifier> self(this);
  const bool legacy = speaksV1(target);
  // One text item held in memory is a message, and its text travels in the offer as the preview.
  // Two texts, or a single text known only by its path, are offered as ordinary files.
  const bool message =
      items.size() == 1 && items.front().fileType == FileType::text && items.front().bytes;

  OrderedMap<QString, SendingFile> files;
  OrderedMap<QString, FileDto> offered;
  for (const CrossFile& item : items) {
    FileDto dto;
    // The fresh id keys both maps: `offered` goes over the wire and `files` stays here. The
    // receiver's tokens come back under the same ids, which is how they are matched later.
    dto.id = uuidV4();
    dto.fileName = item.name;
    dto.size = item.size;
    dto.fileType = item.fileType;
    if (message) dto.preview = QString::fromUtf8(*item.bytes);
    if (item.lastModified || item.lastAccessed) {
      dto.metadata = FileMetadata{item.lastModified, item.lastAccessed};
    }
    dto.legacy = legacy;
    offered.insertOrAssign(dto.id, dto);
    files.insertOrAssign(dto.id, SendingFile{dto, FileStatus::queue, std::nullopt, item.thumbnail,
                                             item.asset, item.path, item.bytes, std::nullopt});
  }

  const QString sessionId = uuidV4();
  sentItems_.insert(sessionId, items);
  {
    SendSessionState session;
    session.sessionId = sessionId;
    session.background = background;
    session.status = SessionStatus::waiting;
    session.target = target;
    session.files = files;
    session.sendingTasks = std::vector<SendingTask>{};
    SendSessions sessions = state();
    sessions.insertOrAssign(sessionId, std::move(session));
    setState(std::move(sessions));
  }
  if (!background) deps_.presenter.openSendPage(sessionId);

  // Serialised once, before the loop, so a repeated request after a PIN offers the same file ids
  // as the first.
  const QByteArray body = QByteArray::fromStdString(
      dumpJson(toJson(PrepareUploadRequestDto{infoOf(deps_.ownDevice()), offered})));
  const HttpClient client = deps_.httpClients.clients().longLiving;

  std::optional<QString> pin;
  int pinRequests = 0;
  ClientResponse response;
  while (true) {
    // The request and its body device are moved into `sendStream`, so each round builds new ones;
    // only `body` and `pin` carry over.
    ClientRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = transferRequestUrl(target);
    if (pin) request.query.append({QStringLiteral("pin"), *pin});
    request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    request.expectedFingerprint = target.fingerprint;
    request.maxAnswerBytes = kMaxTransferAnswerBytes;
    // Streamed from memory only so that a cancel can abort the request while it waits.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    std::unique_ptr<QIODevice> bodyDevice = std::move(buffer);
    UploadProgressCallback noProgress;
    const CustomCancelToken cancelToken;
    // The map's copy of the token is how `closeSession` and the destructor reach the request while
    // this coroutine is suspended. It is registered before the wait starts.
    pendingRequests_.insert(sessionId, cancelToken);

    // C++ forbids `co_await` inside a catch handler, and a 401 needs two waits. The handlers
    // therefore only store the failure, and it is dealt with after the try block.
    std::optional<HttpException> failure;
    std::optional<QString> otherFailure;
    try {
      response = co_await client.sendStream(std::move(request), std::move(bodyDevice), body.size(),
                                            cancelToken, std::move(noProgress));
    } catch (const HttpException& error) {
      failure = error;
    } catch (...) {
      otherFailure = currentExceptionText();
    }
    // `self` comes first because the next line already touches a member. The session check then
    // keeps the failure caused by aborting the request from being reported for a session that was
    // closed.
    if (!self) co_return;
    pendingRequests_.remove(sessionId);
    if (!session(sessionId)) co_return;  // cancelled meanwhile

    if (otherFailure) {
      setStatus(sessionId, SessionStatus::finishedWithErrors, otherFailure);
      co_return;
    }
    if (!failure) break;
    // Only an answer with a status reaches the switch. A failure without one ends the session at
    // once, with no further attempt.
    if (failure->kind() != HttpFailureKind::status) {
      setStatus(sessionId, SessionStatus::finishedWithErrors, failure->message());
      co_return;
    }
    switch (failure->statusCode()) {
      case 401: {
        co_await sleepAsync(kPinRetryDelayMs);
        if (!self || !session(sessionId)) co_return;
        // The argument tells the presenter whether a PIN was asked for before: false at the first
        // 401, true from the second on, since the counter rises only after the user has answered.
        const std::optional<QString> entered = co_await deps_.presenter.askPin(pinRequests > 0);
        if (!self || !session(sessionId)) co_return;
        ++pinRequests;
        // Dismissing the prompt ends the session without a cancel notice. The entry stays in the
        // state until it is closed.
        if (!entered) {
          setStatus(sessionId, SessionStatus::canceledBySender);
          co_return;
        }
        pin = *entered;
        // Goes on with the enclosing `while`, now with the PIN in the query. The number of rounds
        // is not limited here; a 429 from the receiver ends them.
        continue;
      }
      case 403:
        setStatus(sessionId, SessionStatus::declined);
        co_return;
      case 409:
        setStatus(sessionId, SessionStatus::recipientBusy);
        co_return;
      case 429:
        setStatus(sessionId, SessionStatus::tooManyAttempts);
        co_return;
      default:
        setStatus(sessionId, SessionStatus::finishedWithErrors, humanErrorMessage(*failure));
        co_return;
    }
  }

  // 204 means no file was accepted, whatever the version: such an answer has no body to read.
  OrderedMap<QString, QString> tokens;
  // Stays empty for a legacy receiver, whose answer is just the map of file ids to tokens. Uploads
  // then carry no session id, and a later cancel leaves the query parameter out.
  std::optional<QString> remoteSessionId;
  if (response.statusCode != 204) {
    try {
      const std::string text = response.body.toStdString();
      if (legacy) {
        const ordered_json json = parseJson(text);
        if (!json.is_object()) throw DecodeError("the answer is not a map of tokens");
        tokens = fromJson<OrderedMap<QString, QString>>(json);
      } else {
        const auto answer = deserialize<PrepareUploadResponseDto>(text);
        remoteSessionId = answer.sessionId;
        tokens = answer.files;
      }
    } catch (const std::exception& error) {
      setStatus(sessionId, SessionStatus::finishedWithErrors, humanErrorMessage(error));
      co_return;
    }
  }

  if (tokens.empty()) {
    // The status must be set before `closeSession`, which reads it to decide whether the sent
    // items leave the selection.
    setStatus(sessionId, SessionStatus::finished);
    if (!background) deps_.presenter.showHomeWithSendTab();
    closeSession(sessionId);
    co_return;
  }

  if (!background) {
    const bool multiple = deps_.sendMode && deps_.sendMode() == SendMode::multiple;
    deps_.presenter.openProgressPage(sessionId, multiple, !multiple);
  }
  updateSession(sessionId, [&](const SendSessionState* current) -> std::optional<SendSessionState> {
    if (!current) return std::nullopt;
    SendSessionState next = *current;
    next.remoteSessionId = remoteSessionId;
    OrderedMap<QString, SendingFile> accepted;
    // Files without a token stay in the map as skipped. If three are offered and two get tokens,
    // the third is still listed, and `sendFile` returns for it at once.
    for (const auto& [id, file] : current->files) {
      if (const QString* token = tokens.find(id)) {
        accepted.insertOrAssign(id, file.copyWith({.token = {*token}}));
      } else {
        accepted.insertOrAssign(id, file.copyWith({.status = FileStatus::skipped}));
      }
    }
    next.files = std::move(accepted);
    // Has to be in place before `sendLoop` runs, because `sendFile` refuses a session in the
    // waiting state.
    next.status = SessionStatus::sending;
    return next;
  });
  co_await sendLoop(sessionId);
}

QCoro::Task<void> SendNotifier::sendLoop(QString sessionId) {
  QPointer<SendNotifier> self(this);
  updateSession(sessionId, [&](const SendSessionState* current) -> std::optional<SendSessionState> {
    if (!current) return std::nullopt;
    SendSessionState next = *current;
    next.startTime = now();
    return next;
  });
  const SendSessionState* current = session(sessionId);
  if (!current) co_return;
  // The workers share these copies through the pointer, so the queue lives as long as any of them.
  // The copies are made after the tokens were stored, since `sendFile` reads the token from its
  // copy and not from the state.
  auto queue = std::make_shared<std::deque<SendingFile>>();
  for (const auto& [id, file] : current->files) queue->push_back(file);

  // Without workers the first upload fails visibly instead of the session waiting for ever.
  const int count = std::max(1, deps_.isolates.state().uploadIsolateCount());
  sendLogger().info(QStringLiteral("Sending files using ") + QString::number(count) +
                    QStringLiteral(" concurrent isolates"));
  std::vector<QCoro::Task<void>> loops;
  loops.reserve(static_cast<std::size_t>(count));
  // QCoro tasks start when they are called, so all workers are already under way before the first
  // is awaited. Awaiting them in turn just waits for the slowest. With a count of 2, the indexes
  // are 0 and 1, one per upload worker.
  for (int i = 0; i < count; ++i) loops.push_back(sendLoopWorker(queue, i, sessionId));
  for (auto& loop : loops) co_await loop;
  if (!self) co_return;
  finish(sessionId);
}

QCoro::Task<void> SendNotifier::sendLoopWorker(std::shared_ptr<std::deque<SendingFile>> queue,
                                               int isolateIndex, QString sessionId) {
  QPointer<SendNotifier> self(this);
  // Nothing suspends between the test and the pop, so two workers on the same thread cannot take
  // the same file. The answer of `sendFile` is not needed: after a cancel each remaining file is
  // turned away at once and the queue simply empties.
  while (!queue->empty()) {
    SendingFile file = std::move(queue->front());
    queue->pop_front();
    co_await sendFile(std::move(file), false, isolateIndex, sessionId);
    if (!self) co_return;
  }
}

QCoro::Task<bool> SendNotifier::sendFile(SendingFile file, bool retry, int isolateIndex,
                                         QString sessionId) {
  QPointer<SendNotifier> self(this);
  if (!file.token) co_return true;
  const SendSessionState* current = session(sessionId);
  // `finishedWithErrors` is let through for retries, which start after `finish` has ended the
  // session that way.
  if (!current || (current->status != SessionStatus::sending &&
                   current->status != SessionStatus::finishedWithErrors)) {
    co_return false;
  }
  const QString fileId = file.file.id;
  const QString fileName = file.file.fileName;
  if (retry) {
    sendLogger().info(QStringLiteral("Retrying ") + fileName);
    // Puts the session back to sending, because `finish` ignores a session in any other status.
    setStatus(sessionId, SessionStatus::sending);
    setFileStatus(sessionId, fileId, FileStatus::queue, std::nullopt);
  } else {
    sendLogger().info(QStringLiteral("Sending ") + fileName);
  }
  setFileStatus(sessionId, fileId, FileStatus::sending);

  std::optional<QString> error;
  std::optional<SendingTask> task;
  try {
    // The session is looked up again because the status changes above replaced the map that
    // `current` pointed into. When the content is in memory, the path is withheld so that only one
    // source is given.
    IsolateHttpUploadActionResult upload = deps_.isolates.dispatch(IsolateHttpUploadAction{
        isolateIndex, session(sessionId)->remoteSessionId, *file.token, fileId,
        file.bytes ? std::nullopt : file.path, file.bytes, file.file.lookupMime(), file.file.size,
        session(sessionId)->target});
    task = SendingTask{isolateIndex, upload.taskId};
    // Recorded before the first wait, since `stopUploads` can only cancel tasks it finds in the
    // session.
    updateSession(sessionId, [&](const SendSessionState* s) -> std::optional<SendSessionState> {
      if (!s) return std::nullopt;
      SendSessionState next = *s;
      auto tasks = next.sendingTasks.value_or(std::vector<SendingTask>{});
      tasks.push_back(*task);
      next.sendingTasks = std::move(tasks);
      return next;
    });
    while (true) {
      // An empty value marks the end of the stream, while a failed upload throws and skips the
      // final 1.0 below. That final value completes the bar even if no ratio was reported.
      // Progress for a closed session is dropped, as `closeSession` has removed its entries.
      const std::optional<double> ratio = co_await upload.progress.next();
      if (!self) co_return false;
      if (!ratio) break;
      if (session(sessionId)) deps_.progress.setProgress(sessionId, fileId, *ratio);
    }
    if (session(sessionId)) deps_.progress.setProgress(sessionId, fileId, 1.0);
  } catch (const std::exception& failure) {
    error = humanErrorMessage(failure);
  } catch (...) {
    error = currentExceptionText();
  }
  if (!self) co_return false;
  // An upload stopped because the receiver cancelled the session did not fail: it was cut,
  // and its row keeps the progress it really made instead of an error.
  const SendSessionState* ended = session(sessionId);
  // The session's status at this moment decides. With `canceledByReceiver` the error counts as a
  // cut; with `sending` or `finishedWithErrors` the session was not cancelled, so the same error
  // is a failure of this file.
  const bool cut = error && ended && ended->status != SessionStatus::sending &&
                   ended->status != SessionStatus::finishedWithErrors;
  if (cut) {
    sendLogger().info(QStringLiteral("The transfer of ") + fileName +
                      QStringLiteral(" was cut by the cancel"));
  } else if (error) {
    sendLogger().warning(QStringLiteral("Error while sending file ") + fileName, error);
    // The receiver's cancel notice may come after the upload it broke: remembered, so that
    // the notice can still turn this failure into the cut it was.
    if (mayBeTheReceiversCancel(*error)) cutByReceiver_[sessionId].insert(fileId);
  }

  updateSession(sessionId, [&](const SendSessionState* s) -> std::optional<SendSessionState> {
    if (!s) return std::nullopt;
    SendSessionState next = *s;
    // The task is removed whatever the outcome, so a later cancel does not address a finished
    // upload. It is unset when the dispatch itself threw. A cut file then keeps the `sending`
    // status it was given before the upload.
    if (task && next.sendingTasks) std::erase(*next.sendingTasks, *task);
    if (cut) return next;
    if (const SendingFile* current = next.files.find(fileId)) {
      next.files.insertOrAssign(
          fileId, current->copyWith({.status = error ? FileStatus::failed : FileStatus::finished,
                                     .errorMessage = {error}}));
    }
    return next;
  });

  // In a normal run `sendLoop` calls `finish` after its workers; a retry has no loop behind it and
  // must do so itself. With two files retried at once, the first to end still sees the other as
  // queued or sending, so the second ends the session.
  if (retry) {
    const SendSessionState* after = session(sessionId);
    if (after && std::all_of(after->files.begin(), after->files.end(),
                             [](const auto& entry) { return isFinal(entry.second.status); })) {
      finish(sessionId);
      co_return false;
    }
  }
  co_return true;
}

void SendNotifier::finish(const QString& sessionId) {
  const SendSessionState* current = session(sessionId);
  if (!current) return;
  if (current->status != SessionStatus::sending) {
    sendLogger().info(QStringLiteral("Transfer was canceled."));
    return;
  }
  const bool failed = std::any_of(current->files.begin(), current->files.end(), [](const auto& e) {
    return e.second.status == FileStatus::failed;
  });
  // A failure keeps the session even in the background, so that it can be retried. A successful
  // foreground session is kept for its page, and only a successful background one is removed.
  if (failed || !current->background) {
    setStatus(sessionId, failed ? SessionStatus::finishedWithErrors : SessionStatus::finished,
              std::nullopt, true);
    if (failed) {
      sendLogger().info(QStringLiteral("Transfer finished with errors."));
    } else {
      sendLogger().info(QStringLiteral("Transfer finished successfully."));
      if (deps_.requestReview) deps_.requestReview();
    }
    return;
  }
  // The status is still `sending` here, not `finished`, so this close does not take the items out
  // of the selection.
  closeSession(sessionId);
  sendLogger().info(QStringLiteral("Transfer finished and session removed."));
}

void SendNotifier::closeSession(const QString& sessionId) {
  cutByReceiver_.remove(sessionId);
  const std::vector<CrossFile> sent = sentItems_.take(sessionId);
  const SendSessionState* current = session(sessionId);
  if (!current) return;
  // Read before the erase below, which leaves `current` dangling. A second close of the same
  // session has already returned above.
  const bool finished = current->status == SessionStatus::finished;
  // A request still waiting for the receiver's user is withdrawn on the wire too.
  if (pendingRequests_.contains(sessionId)) pendingRequests_.take(sessionId).cancel();
  SendSessions sessions = state();
  sessions.erase(sessionId);
  setState(std::move(sessions));
  deps_.progress.removeSession(sessionId);
  // Only what this transfer sent: items handed over while its page was open stay selected.
  if (finished && deps_.sendMode && deps_.sendMode() == SendMode::single && deps_.removeSentItems) {
    deps_.removeSentItems(sent);
  }
}

void SendNotifier::stopUploads(const SendSessionState& session) {
  for (const SendingTask& task : session.sendingTasks.value_or(std::vector<SendingTask>{})) {
    // Caught for each task, so that one failed dispatch does not leave the remaining uploads
    // running.
    try {
      deps_.isolates.dispatch(IsolateHttpUploadCancelAction{task.isolateIndex, task.taskId});
    } catch (...) {
      sendLogger().warning(QStringLiteral("Error while stopping an upload"),
                           currentExceptionText());
    }
  }
}

void SendNotifier::cancelSession(const QString& sessionId) {
  const SendSessionState* current = session(sessionId);
  if (!current) return;
  stopUploads(*current);
  // Copied out because `closeSession` erases the session while the notice may still be on its way.
  const Device target = current->target;
  const std::optional<QString> remoteSessionId = current->remoteSessionId;
  try {
    ClientRequest request;
    request.method = QByteArrayLiteral("POST");
    // Qualified because the local `target` hides the function of that name.
    request.url = QUrl(bryndle::target(ApiRoute::cancel, target));
    if (remoteSessionId) request.query.append({QStringLiteral("sessionId"), *remoteSessionId});
    request.expectedFingerprint = target.fingerprint;
    request.ownConnection = true;
    postCancel(deps_.httpClients.clients().discovery, std::move(request));
  } catch (...) {
    sendLogger().warning(QStringLiteral("Error while canceling session"), currentExceptionText());
  }
  // Done whether or not the notice could be started. If the receiver has not answered the offer
  // yet, this also aborts the waiting request.
  closeSession(sessionId);
}

void SendNotifier::cancelSessionByReceiver(const QString& sessionId) {
  const SendSessionState* current = session(sessionId);
  if (!current) return;
  stopUploads(*current);
  // Taken out rather than read, so the set is used once. It must be applied before the status
  // changes below, though both happen without a wait: the uploads just stopped resume later, find
  // `canceledByReceiver` and count as cut.
  const QSet<QString> cut = cutByReceiver_.take(sessionId);
  updateSession(sessionId, [&](const SendSessionState* s) -> std::optional<SendSessionState> {
    if (!s) return std::nullopt;
    SendSessionState next = *s;
    // Uploads that broke because the receiver ended its session were cut, not failed: they
    // keep the progress they made and no error, as those the cancel stops now.
    for (const QString& fileId : cut) {
      const SendingFile* file = next.files.find(fileId);
      // A file retried successfully in the meantime keeps its result. If A finished, B failed with
      // "Connection closed" and C with "[403] Invalid token", only B goes back to `sending`; C was
      // never put in the set.
      if (!file || file->status != FileStatus::failed) continue;
      next.files.insertOrAssign(
          fileId, file->copyWith(
                      {.status = FileStatus::sending, .errorMessage = {std::optional<QString>()}}));
    }
    return next;
  });
  setStatus(sessionId, SessionStatus::canceledByReceiver, std::nullopt, true);
  sendLogger().info(QStringLiteral("Transfer canceled by the receiver."));
}

bool SendNotifier::cancelSessionOfReceiver(const std::optional<QString>& remoteSessionId,
                                           const QString& ip) {
  // A "1.0" receiver names no session: only a sole send session can be the one it means.
  if (!remoteSessionId && state().size() != 1) return false;
  // Collected first, because cancelling replaces the map being walked. The address must match as
  // well as the id, so a notice from another address cancels nothing.
  std::vector<QString> matches;
  for (const auto& [id, session] : state()) {
    // Also after the end with errors: the broken uploads may have arrived before the notice.
    const bool open = session.status == SessionStatus::sending ||
                      session.status == SessionStatus::finishedWithErrors;
    if (!open || session.target.ip != ip) continue;
    if (remoteSessionId && session.remoteSessionId != remoteSessionId) continue;
    matches.push_back(id);
  }
  // Two sessions with the same address and remote id would be ambiguous, so neither is cancelled
  // and the answer is false.
  if (matches.size() != 1) return false;
  cancelSessionByReceiver(matches.front());
  return true;
}

}  // namespace bryndle
