/*
 * Manages the life of the one incoming transfer session, which is stored in the server's state and
 * reached through ServerUtils rather than held by the controller. Requests arrive through the
 * installed routes and go to the request or upload handler, and both are given closeSession as
 * their way to end the session. The user's decision travels back through the response channel kept
 * in the session: accepting resolves it, declining or closing the session closes it. Because the
 * session can end between two events, the methods that act on it fetch it anew and do nothing when
 * it is gone.
 */
#include "provider/network/receive_controller.h"

#include <QTimer>

#include "common/api_route.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/traced_error.h"
#include "provider/network/receive_request_handler.h"
#include "provider/network/receive_upload_handler.h"
#include "provider/progress_notifier.h"

namespace bryndle {

namespace {

const Logger& log() {
  static const Logger logger{QString(logger_names::receiveController)};
  return logger;
}

// The parameters are taken by value because the coroutine can go on after cancelSession has
// dropped its task and closed the session they came from. `settled` is resolved on both paths,
// true when the notice went out and false when it threw, so an unreachable sender does not leave
// the held answers waiting.
QCoro::Task<void> notifySender(std::shared_ptr<ReceiveHost> host, Device sender, QString sessionId,
                               AnswerChannel<bool> settled) {
  bool sent = false;
  try {
    co_await host->notifySenderOfCancel(std::move(sender), std::move(sessionId));
    sent = true;
  } catch (...) {
    log().warning(QStringLiteral("Failed to notify sender"), currentExceptionText());
  }
  settled.resolve(sent);
}

}  // namespace

// The pointer leads into the live state, so it must not be used after anything that replaces or
// clears the session; callers copy what they need first. Null stands both for a stopped server and
// for a running one without a session.
const ReceiveSessionState* ServerUtils::session() const {
  const std::optional<ServerState>& state = getStateOrNull();
  if (!state || !state->session) return nullptr;
  return &*state->session;
}

void ServerUtils::updateSession(
    const QString& sessionId,
    const std::function<ReceiveSessionState(const ReceiveSessionState&)>& change) const {
  const ReceiveSessionState* current = session();
  if (!current || current->sessionId != sessionId) return;
  // The check above guarantees that `state.session` holds a value here, since the change is
  // applied before this call returns. The whole state is copied and its session then replaced, a
  // cost that editSession avoids.
  setState([&change](const ServerState& state) {
    ServerState next = state;
    next.session = change(*state.session);
    return next;
  });
}

void ServerUtils::editSession(const QString& sessionId,
                              const std::function<void(ReceiveSessionState&)>& edit) const {
  const ReceiveSessionState* current = session();
  if (!current || current->sessionId != sessionId) return;
  editState([&edit](ServerState& state) { edit(*state.session); });
}

QCoro::Task<void> addToReceiveHistory(std::shared_ptr<ReceiveHost> host, HistoryAddition entry,
                                      QString failureText) {
  try {
    co_await host->addHistoryEntry(std::move(entry));
  } catch (...) {
    log().warning(failureText, currentExceptionText());
  }
}

void HeadlessReceivePresenter::setController(ReceiveController* controller) {
  controller_ = controller;
}

// The timer holds a copy of the QPointer, so a controller destroyed before the event loop gets
// there reads as null and nothing happens.
void HeadlessReceivePresenter::showIncomingRequest(const QString&) {
  // Declined from the event loop: the request handler is still between its steps here.
  QTimer::singleShot(0, [controller = controller_] {
    if (controller) controller->declineFileRequest();
  });
}

void HeadlessReceivePresenter::senderCanceled(const QString& sessionId) {
  // The id travels along because another session may be current by the time the timer fires, and
  // that one must stay open.
  QTimer::singleShot(0, [controller = controller_, sessionId] {
    if (controller) controller->closeSessionWithId(sessionId);
  });
}

// Members are initialised in the order the header declares them: `uploads_` must come before
// `request_`, which is handed `*uploads_`, and both are built from `server_`, `host_` and
// `presenter_` after the arguments were moved there. Destruction runs the other way, so the
// request handler goes before the upload handler it refers to.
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
      uploads_(std::make_unique<ReceiveUploadHandler>(server_, host_, presenter_, progress,
                                                      fileSaver, [this] { closeSession(); })),
      request_(std::make_unique<ReceiveRequestHandler>(server_, host_, presenter_, *uploads_,
                                                       [this] { closeSession(); })) {}

ReceiveController::~ReceiveController() { uploads_->abortUploads(); }

void ReceiveController::setBackgroundRunner(BackgroundRunner runner) {
  request_->setBackgroundRunner(std::move(runner));
}

void ReceiveController::installRoutes(SimpleServerRouteBuilder& routes,
                                      const ReceiveRouteValues& values) {
  // The route closures do not keep the controller alive. Each request checks this pointer and is
  // answered with a 500 through `gone` once the controller is destroyed.
  const QPointer<ReceiveController> self(this);
  const auto gone = [](const IncomingRequest&) -> QCoro::Task<void> {
    throw HttpError(500, kInvalidServerState);
  };
  for (const bool v2 : {false, true}) {
    routes.post(v2 ? transferRequestV2Path() : transferRequestV1Path(),
                [self, values, v2, gone](IncomingRequest request) {
                  return self ? self->request_->handle(std::move(request), values, v2)
                              : gone(request);
                });
    routes.post(v2 ? v2Path(ApiRoute::upload) : v1Path(ApiRoute::upload),
                [self, v2, gone](IncomingRequest request) {
                  return self ? self->uploads_->handleUpload(std::move(request), v2)
                              : gone(request);
                });
    routes.post(v2 ? v2Path(ApiRoute::cancel) : v1Path(ApiRoute::cancel),
                [self, v2, gone](IncomingRequest request) {
                  return self ? self->uploads_->handleCancel(std::move(request), v2)
                              : gone(request);
                });
  }
}

void ReceiveController::acceptFileRequest(ReceiveSelection selection) {
  const ReceiveSessionState* current = server_.session();
  if (!current || !current->responseHandler) return;
  // The channel is copied out first, so the call does not depend on the session staying in place
  // while the answer takes effect.
  ReceiveResponseHandler channel = *current->responseHandler;
  channel.resolve(std::move(selection));
}

void ReceiveController::declineFileRequest() {
  const ReceiveSessionState* current = server_.session();
  if (!current || !current->responseHandler) return;
  ReceiveResponseHandler channel = *current->responseHandler;
  channel.close();
}

void ReceiveController::acceptFromPage() {
  const ReceiveSessionState* current = server_.session();
  if (!current) return;
  if (current->message()) {
    acceptFileRequest({});
    return;
  }
  // Copied before accepting, because `current` may no longer be valid once the waiting request has
  // its answer.
  const QString sessionId = current->sessionId;
  acceptFileRequest(selection_.state());
  presenter_->showProgress(sessionId);
}

void ReceiveController::closeSession() {
  const ReceiveSessionState* current = server_.session();
  if (!current) return;
  // The id and channel are copied before the state change below destroys the session that
  // `current` points to. With the session removed first, a nested closeSession finds none and
  // returns.
  const QString sessionId = current->sessionId;
  const std::optional<ReceiveResponseHandler> channel = current->responseHandler;
  server_.setState([](const ServerState& state) {
    ServerState next = state;
    next.session = std::nullopt;
    return next;
  });
  uploads_->forgetSession(sessionId);
  progress_.removeSession(sessionId);
  uploads_->abortUploads();
  // A request still waiting for the user is answered instead of being left open.
  if (channel) {
    ReceiveResponseHandler pending = *channel;
    pending.close();
  }
}

void ReceiveController::closeSessionWithId(const QString& sessionId) {
  const ReceiveSessionState* current = server_.session();
  if (current && current->sessionId == sessionId) closeSession();
}

QCoro::Task<void> ReceiveController::cancelSession() {
  const ReceiveSessionState* current = server_.session();
  if (!current) co_return;
  // The uploads the close cuts are answered once the sender has heard of the cancel, so that
  // it ends cancelled, not failed; the notice itself is not waited for.
  const AnswerChannel<bool> settled;
  // The hold must be in place before closeSession aborts the uploads, and the sender and id must
  // be read while the session still exists.
  uploads_->holdAnswersUntil(current->sessionId, settled);
  notifySender(host_, current->sender, current->sessionId, settled);
  closeSession();
}

void ReceiveController::setSessionSaveToGallery(bool saveToGallery) {
  const ReceiveSessionState* current = server_.session();
  if (!current) return;
  server_.updateSession(current->sessionId, [saveToGallery](const ReceiveSessionState& state) {
    ReceiveSessionState next = state;
    next.saveToGallery = saveToGallery;
    return next;
  });
}

void ReceiveController::setSessionDestinationDir(QString directory) {
  const ReceiveSessionState* current = server_.session();
  if (!current) return;
  // Stored with forward slashes, so `D:\in\new` becomes `D:/in/new`.
  directory.replace(QLatin1Char('\\'), QLatin1Char('/'));
  server_.updateSession(current->sessionId, [&directory](const ReceiveSessionState& state) {
    ReceiveSessionState next = state;
    next.destinationDirectory = directory;
    return next;
  });
}

}  // namespace bryndle
