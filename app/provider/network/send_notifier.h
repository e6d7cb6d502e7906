#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/http/http_client.h"
#include "core/ordered_map.h"
#include "core/service.h"
#include "model/cross_file.h"
#include "model/send_session_state.h"
#include "model/settings_state.h"
#include "provider/network/send_presenter.h"

namespace bryndle {

class HttpClientProvider;
class IsolateController;
class ProgressNotifier;

// Our session id to each outgoing transfer.
using SendSessions = OrderedMap<QString, SendSessionState>;

// What the send service works with. Every reference must outlive the service.
struct SendNotifierDependencies {
  IsolateController& isolates;
  ProgressNotifier& progress;
  HttpClientProvider& httpClients;
  SendPresenter& presenter;
  // This device as peers see it (alias, fingerprint, port, scheme, type, model, download).
  std::function<Device()> ownDevice;
  std::function<SendMode()> sendMode;
  // Takes the items of a transfer out of the selection of items to send.
  std::function<void(const std::vector<CrossFile>& sent)> removeSentItems = {};
  // Lets the review prompt decide whether to ask, after a successful transfer.
  std::function<void()> requestReview = {};
  // Milliseconds since the epoch.
  std::function<std::int64_t()> now = {};
};

// The outgoing side of every transfer: the offer, the transfer request with its PIN retries,
// the receiver's answer, the uploads two at a time on the upload workers, and the end, cancel
// or close of each session. Runs on the main thread.
class SendNotifier : public Service<SendSessions> {
 public:
  explicit SendNotifier(SendNotifierDependencies dependencies, QObject* parent = nullptr);
  ~SendNotifier() override;

  // Completes when the whole transfer has ended.
  QCoro::Task<void> startSession(bool background, std::vector<CrossFile> files, Device target);
  // Uploads one file on the given worker; answers false when the session can no longer send.
  QCoro::Task<bool> sendFile(SendingFile file, bool retry, int isolateIndex, QString sessionId);
  void closeSession(const QString& sessionId);
  // This device's user cancels: uploads stop, the receiver is told, the session goes.
  void cancelSession(const QString& sessionId);
  // The receiver cancelled: uploads stop; the session stays until its page is closed.
  void cancelSessionByReceiver(const QString& sessionId);
  // The receiver's cancel route: the sending session whose target is at `ip` and has this
  // remote session id, or, from a "1.0" receiver without one, the only send session there is
  // when its target is at `ip`. Answers whether a session was cancelled.
  bool cancelSessionOfReceiver(const std::optional<QString>& remoteSessionId, const QString& ip);

  static QString humanErrorMessage(const std::exception& error);
  // Whether an upload's error text may be the receiver's cancel rather than a failure.
  static bool mayBeTheReceiversCancel(const QString& error);

 private:
  using SessionChange = std::function<std::optional<SendSessionState>(const SendSessionState*)>;
  void updateSession(const QString& sessionId, const SessionChange& change);
  void setFileStatus(const QString& sessionId, const QString& fileId, FileStatus status,
                     std::optional<QString> errorMessage = std::nullopt);
  void setStatus(const QString& sessionId, SessionStatus status,
                 std::optional<QString> errorMessage = std::nullopt, bool stamped = false);
  const SendSessionState* session(const QString& sessionId) const {
    return state().find(sessionId);
  }
  void stopUploads(const SendSessionState& session);
  QCoro::Task<void> sendLoop(QString sessionId);
  QCoro::Task<void> sendLoopWorker(std::shared_ptr<std::deque<SendingFile>> queue, int isolateIndex,
                                   QString sessionId);
  void finish(const QString& sessionId);
  std::int64_t now() const;

  SendNotifierDependencies deps_;
  // The transfer requests still waiting for their answer, by session id.
  QHash<QString, CustomCancelToken> pendingRequests_;
  // By session: the files whose upload broke in a way the receiver's cancel would explain.
  QHash<QString, QSet<QString>> cutByReceiver_;
  // The items each session was started with, until it is closed.
  QHash<QString, std::vector<CrossFile>> sentItems_;
};

}  // namespace bryndle
