#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/model/dto/info_register_dto.h"
#include "model/server_state.h"
#include "provider/network/receive_host.h"
#include "provider/network/receive_presenter.h"
#include "provider/network/server/http_error.h"
#include "provider/network/server/incoming_request.h"
#include "provider/network/server/simple_server_route_builder.h"
#include "provider/selected_receiving_files_notifier.h"

namespace bryndle {

class FileSaver;
class ProgressNotifier;
class ReceiveRequestHandler;
class ReceiveUploadHandler;

// How the controllers work on the server service's state without owning it.
struct ServerUtils {
  // The running server's state, or nothing while it is stopped.
  std::function<const std::optional<ServerState>&()> getStateOrNull;
  // Replaces the running state with the function's result at once; nothing while stopped.
  std::function<void(const std::function<ServerState(const ServerState&)>&)> setState;
  // Changes the running state in place; nothing while stopped.
  std::function<void(const std::function<void(ServerState&)>&)> editState;

  // The running server's session, or nothing.
  const ReceiveSessionState* session() const;
  // Replaces the session with the change's result while it is the one with this id.
  void updateSession(
      const QString& sessionId,
      const std::function<ReceiveSessionState(const ReceiveSessionState&)>& change) const;
  // The same, changing the session in place: for a change to every file of a large session.
  void editSession(const QString& sessionId,
                   const std::function<void(ReceiveSessionState&)>& edit) const;
};

// Runs work off the main thread (decoding a transfer request). Given the work as a whole, so
// that a test can choose when it starts.
using BackgroundRunner = std::function<void(std::function<void()> work)>;

// The values a server start captures for the transfer routes.
struct ReceiveRouteValues {
  QString alias;
  QString fingerprint;
  bool https = true;
  int port = 0;
};

// What a transfer route answers when the server stopped, or when the session it works on ended
// or was replaced while the request waited.
inline const QString kInvalidServerState = QStringLiteral("Server is in invalid state");
inline const QString kCouldNotSaveFile =
    QStringLiteral("Could not save file. Check receiving device for more information.");

// Adds the entry to the receive history. A failure to keep it is logged with `failureText`;
// the transfer goes on without it.
QCoro::Task<void> addToReceiveHistory(std::shared_ptr<ReceiveHost> host, HistoryAddition entry,
                                      QString failureText);

// The incoming side of a transfer: the transfer request (PIN, the one session, the user's
// decision), the uploads streamed to disk, and cancelling from either side. Owns the session's
// life; the request and the uploads are handled by the two handlers it wires to the routes.
class ReceiveController : public QObject {
  Q_OBJECT
 public:
  ReceiveController(ServerUtils server, std::shared_ptr<ReceiveHost> host,
                    std::shared_ptr<ReceivePresenter> presenter, ProgressNotifier& progress,
                    SelectedReceivingFilesNotifier& selection, FileSaver& fileSaver,
                    QObject* parent = nullptr);
  ~ReceiveController() override;

  // Where transfer requests are decoded; the default is the global thread pool.
  void setBackgroundRunner(BackgroundRunner runner);

  // The transfer request, upload and cancel routes under both protocol versions.
  void installRoutes(SimpleServerRouteBuilder& routes, const ReceiveRouteValues& values);

  // The user's decision on the waiting request; the first one wins, later ones do nothing.
  void acceptFileRequest(ReceiveSelection selection);
  void declineFileRequest();
  // The incoming-request page's accept: a message is accepted with no file; otherwise the
  // current receive selection, and the progress page opens.
  void acceptFromPage();
  // Removes the session and its progress. A request still waiting for the user is answered
  // (500), and uploads still under way are stopped and their partial files deleted.
  void closeSession();
  // The same, when the session with this id is still the current one; a later one stays.
  void closeSessionWithId(const QString& sessionId);
  // The user of this device cancels the reception: the sender is told, the session closed.
  QCoro::Task<void> cancelSession();
  void setSessionSaveToGallery(bool saveToGallery);
  void setSessionDestinationDir(QString directory);

 private:
  ServerUtils server_;
  std::shared_ptr<ReceiveHost> host_;
  std::shared_ptr<ReceivePresenter> presenter_;
  ProgressNotifier& progress_;
  SelectedReceivingFilesNotifier& selection_;
  std::unique_ptr<ReceiveUploadHandler> uploads_;
  std::unique_ptr<ReceiveRequestHandler> request_;
};

}  // namespace bryndle
