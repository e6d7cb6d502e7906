#include "provider/network/receive_request_handler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThreadPool>

#include <algorithm>

#include "common/model/dto/prepare_upload_request_reader.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/text_bounds.h"
#include "common/util/uuid.h"
#include "core/record_json.h"
#include "model/settings_state.h"
#include "provider/network/receive_upload_handler.h"
#include "util/native/file_name_rules.h"

namespace bryndle {

namespace {

const Logger& requestLog() {
  static const Logger logger{QString(logger_names::receiveController)};
  return logger;
}

// The files of a transfer request as the session holds them: the request keys them by id, and
// the session by each file's own `id`.
using OfferedFiles = OrderedMap<QString, ReceivingFile>;
using DecodedRequest = TransferRequest<ReceivingFile>;

// Decodes a transfer request on a pooled thread: a body at the size cap lists a hundred
// thousand files or more, and reading it would hold up every other device for seconds. The
// body is read straight into the session's records and freed there. Nothing when the body is
// not a transfer request.
QCoro::Task<std::optional<DecodedRequest>> decodeTransferRequest(QByteArray body,
                                                                 BackgroundRunner runner) {
  const AnswerChannel<std::optional<DecodedRequest>> decoded;
  runner([body = std::move(body), decoded]() mutable {
    std::optional<DecodedRequest> request;
    try {
      request = readTransferRequest<ReceivingFile>(
          body, [](FileDto file) { return ReceivingFile{.file = std::move(file)}; });
    } catch (const std::exception&) {
      request.reset();
    }
    body = QByteArray();
    if (request) {
      // Keyed again by the files' own ids where a key differs (a later file with the same id
      // takes the earlier one's place); a request from a real peer needs nothing of it.
      const bool keyedById =
          std::all_of(request->files.begin(), request->files.end(),
                      [](const auto& entry) { return entry.first == entry.second.file.id; });
      if (!keyedById) {
        OfferedFiles byId;
        for (const auto& [key, file] : request->files) {
          (void)key;
          byId.insertOrAssign(file.file.id, file);
        }
        request->files = std::move(byId);
      }
    }
    // Resolved on the main thread, whose event loop resumes the handler.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [decoded, request = std::move(request)]() mutable {
          AnswerChannel<std::optional<DecodedRequest>> channel = decoded;
          channel.resolve(std::move(request));
        },
        Qt::QueuedConnection);
  });
  std::optional<std::optional<DecodedRequest>> result = co_await decoded.wait();
  if (!result) co_return std::nullopt;
  co_return std::move(*result);
}

// A text as a JSON value, written as the answer helper writes it (invalid UTF-8 replaced).
QByteArray jsonText(const QString& text) {
  return QByteArray::fromStdString(dumpJson(ordered_json(text.toStdString())));
}

// The same, appended: a text of printable ASCII with nothing to escape, as every id of a real
// peer, goes straight in, with no string made on the way.
void appendJsonText(QByteArray& out, const QString& text) {
  const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
    return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') &&
           c != QLatin1Char('\\');
  });
  if (!plain) {
    out += jsonText(text);
    return;
  }
  out += '"';
  const qsizetype at = out.size();
  out.resize(at + text.size());
  char* to = out.data() + at;
  for (const QChar c : text) *to++ = static_cast<char>(c.unicode());
  out += '"';
}

// The destination folder made ready on a pooled thread: a slow or unreachable disk must not
// hold up the event loop.
QCoro::Task<std::optional<QString>> prepareFolderOffThread(QString folder) {
  const AnswerChannel<std::optional<QString>> prepared;
  QThreadPool::globalInstance()->start([folder, prepared] {
    std::optional<QString> result = prepareDestinationFolder(folder);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [prepared, result = std::move(result)]() mutable {
          AnswerChannel<std::optional<QString>> channel = prepared;
          channel.resolve(std::move(result));
        },
        Qt::QueuedConnection);
  });
  const std::optional<std::optional<QString>> result = co_await prepared.wait();
  co_return result ? *result : std::optional<QString>(QStringLiteral("The receiver has stopped"));
}

}  // namespace

ReceiveRequestHandler::ReceiveRequestHandler(ServerUtils server, std::shared_ptr<ReceiveHost> host,
                                             std::shared_ptr<ReceivePresenter> presenter,
                                             ReceiveUploadHandler& uploads,
                                             std::function<void()> closeSession, QObject* parent)
    : QObject(parent),
      server_(std::move(server)),
      host_(std::move(host)),
      presenter_(std::move(presenter)),
      uploads_(uploads),
      closeSession_(std::move(closeSession)),
      backgroundRunner_([](std::function<void()> work) {
        QThreadPool::globalInstance()->start(std::move(work));
      }) {}

std::optional<HttpError> ReceiveRequestHandler::checkPin(const std::optional<QString>& pin,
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
std::optional<QString> ReceiveRequestHandler::favoriteAliasOf(
    const InfoRegisterDto& info, const IncomingRequest& request) const {
  if (!info.fingerprint || info.fingerprint->isEmpty()) return std::nullopt;
  const std::optional<ServerState>& state = server_.getStateOrNull();
  if (state && state->https && request.clientFingerprint() != info.fingerprint) return std::nullopt;
  return host_->favoriteAlias(*info.fingerprint);
}

QCoro::Task<void> ReceiveRequestHandler::handle(IncomingRequest request, ReceiveRouteValues values,
                                                bool v2) {
  const QPointer<ReceiveRequestHandler> self(this);
  if (!server_.getStateOrNull()) {
    throw HttpError(500, kInvalidServerState);
  }
  if (server_.session()) {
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

  QByteArray body = co_await request.readBody(http_limits::kMaxJsonBodyBytes);
  if (!self) co_return;
  std::optional<DecodedRequest> decoded =
      co_await decodeTransferRequest(std::move(body), backgroundRunner_);
  if (!self) co_return;
  if (!decoded) {
    throw HttpError(400, QStringLiteral("Request body malformed"));
  }
  if (decoded->files.empty()) {
    throw HttpError(400, QStringLiteral("Request must contain at least one file"));
  }

  const QString destination = settings.destination && !settings.destination->isEmpty()
                                  ? *settings.destination
                                  : host_->defaultDownloadDirectory();
  const QString cacheDirectory = host_->temporaryDirectory();
  const QString sessionId = uuidV4();
  requestLog().info(QStringLiteral("Session Id: ") + sessionId);
  requestLog().info(QStringLiteral("Destination Directory: ") + destination);
  requestLog().info(QStringLiteral("SaveToGallery Setting: ") +
                    (settings.saveToGallery ? QStringLiteral("true") : QStringLiteral("false")));

  // The destination is made now (it may not exist yet, as a fresh account's Downloads): a
  // folder that cannot be made fails the request as a failed save would, naming the folder.
  const std::optional<QString> unusable = co_await prepareFolderOffThread(destination);
  if (!self) co_return;
  if (unusable) {
    requestLog().severe(QStringLiteral("Failed to prepare the destination folder"), *unusable);
    presenter_->showReceiveFailure(*unusable);
    throw HttpError(500, kCouldNotSaveFile);
  }

  // The check for a session and the creation of this one are one step: nothing waits between.
  if (!server_.getStateOrNull()) {
    throw HttpError(500, kInvalidServerState);
  }
  if (server_.session()) {
    throw HttpError(409, QStringLiteral("Blocked by another session"));
  }
  const std::optional<QString> favoriteAlias = favoriteAliasOf(decoded->info, request);
  ReceiveSessionState created;
  created.sessionId = sessionId;
  created.status = SessionStatus::waiting;
  created.sender = toDevice(decoded->info, request.ip(), values.port, values.https);
  created.senderAlias = favoriteAlias.value_or(created.sender.alias);
  created.files = std::move(decoded->files);
  decoded.reset();
  created.destinationDirectory = destination;
  created.cacheDirectory = cacheDirectory;
  const ReceiveResponseHandler channel;
  created.responseHandler = channel;

  const std::optional<QString> message = created.message();
  const QString senderAlias = created.senderAlias;
  const bool quickSave =
      !message && (settings.quickSave || (settings.quickSaveFromFavorites && favoriteAlias));
  // The user's decision; a quick save takes every file under its own name without one.
  std::optional<OrderedMap<QString, QString>> decision;
  // Moved, not copied: a copy kept here would hold every file's first state for as long as
  // the user decides, beside the session's.
  server_.setState([&created](const ServerState& state) {
    ServerState next = state;
    next.session = std::move(created);
    return next;
  });
  if (favoriteAlias) uploads_.markFavoriteSession(sessionId);

  if (!quickSave) {
    presenter_->bringWindowForward();
    if (message) {
      // Named first: a braced temporary inside co_await is destroyed twice by GCC 12.
      HistoryAddition entry{
          .id = uuidV4(),
          .fileName = *message,
          .fileType = FileType::text,
          .path = std::nullopt,
          .savedToGallery = false,
          .isMessage = true,
          .fileSize = utf8Size(*message),
          .senderAlias = senderAlias,
          .timestamp = QDateTime::currentDateTimeUtc(),
      };
      auto adding = addToReceiveHistory(host_, std::move(entry),
                                        QStringLiteral("Could not add the message to the history"));
      co_await std::move(adding);
      if (!self) co_return;
    }
    if (const ReceiveSessionState* current = server_.session();
        current && current->sessionId == sessionId) {
      presenter_->showIncomingRequest(sessionId);
    }
    decision = co_await channel.wait();
    if (!self) co_return;
  }

  const ReceiveSessionState* current = server_.session();
  if (!current || current->sessionId != sessionId) {
    throw HttpError(500, kInvalidServerState);
  }
  if (!quickSave && !decision) {
    closeSession_();
    throw HttpError(403, QStringLiteral("File request declined by recipient"));
  }
  if (!quickSave && decision->empty()) {
    closeSession_();
    request.respond(204, QByteArrayLiteral("application/json; charset=utf-8"), QByteArray());
    co_return;
  }

  // In place: a next session built beside the current one held every file's record twice.
  FileTokenSource tokens;
  server_.editSession(sessionId, [&decision, quickSave, &tokens](ReceiveSessionState& state) {
    state.files.changeEach([&decision, quickSave, &tokens](ReceivingFile& file) {
      if (const QString* name = quickSave ? &file.file.fileName : decision->find(file.file.id)) {
        file.status = FileStatus::queue;
        file.token = tokens.next();
        file.desiredName = *name;
      } else {
        file.status = FileStatus::skipped;
        file.token = std::nullopt;
      }
    });
    state.status = SessionStatus::sending;
    state.responseHandler = std::nullopt;
  });
  if (quickSave) presenter_->showProgress(sessionId);

  current = server_.session();
  if (!current || current->sessionId != sessionId) {
    throw HttpError(500, kInvalidServerState);
  }
  // The answer is written as it goes, in the form toJson(PrepareUploadResponseDto) or, on the
  // "1.0" path, toJson of the map alone would have: a tree of 100,000 tokens first took a few
  // times the text.
  // Room made once, for the answer as it will be when no id needs escaping: grown into by
  // doubling, it held half as much again.
  qsizetype answerSize = 64 + sessionId.size();
  qsizetype expected = 0;
  for (const auto& [id, file] : current->files) {
    if (!file.token) continue;
    answerSize += id.size() + FileToken::kTextLength + 6;
    ++expected;
  }
  QByteArray answer;
  answer.reserve(answerSize);
  answer += v2 ? QByteArray(R"({"sessionId":)") + jsonText(sessionId) + R"(,"files":{)" : "{";
  bool first = true;
  for (const auto& [id, file] : current->files) {
    if (!file.token) continue;
    if (!first) answer += ',';
    first = false;
    appendJsonText(answer, id);
    answer += ":\"";
    file.token->appendTo(answer);
    answer += '"';
  }
  answer += v2 ? "}}" : "}";
  uploads_.expectFiles(sessionId, expected);
  request.respond(200, QByteArrayLiteral("application/json; charset=utf-8"), answer);
}

}  // namespace bryndle
