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
class SavingFile;

// How the controllers work on the server service's state without owning it.
struct ServerUtils {
  // The running server's state, or nothing while it is stopped.
  std::function<const std::optional<ServerState>&()> getStateOrNull;
  // Replaces the running state with the function's result at once; nothing while stopped.
  std::function<void(const std::function<ServerState(const ServerState&)>&)> setState;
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

// The incoming side of a transfer: the transfer request (PIN, the one session, the user's
// decision), the uploads streamed to disk, and cancelling from either side.
class ReceiveController : public QObject {
  Q_OBJECT
 public:
  ReceiveController(ServerUtils server, std::shared_ptr<ReceiveHost> host,
                    std::shared_ptr<ReceivePresenter> presenter, ProgressNotifier& progress,
                    SelectedReceivingFilesNotifier& selection, FileSaver& fileSaver,
                    QObject* parent = nullptr);
  ~ReceiveController() override;

  // Where transfer requests are decoded; the default is the global thread pool.
  void setBackgroundRunner(BackgroundRunner runner) { backgroundRunner_ = std::move(runner); }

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

  // The refusal (401 or 429) of a request without the required PIN, counting the wrong ones
  // per address in `attempts`; nothing when it passes or no PIN is required.
  static std::optional<HttpError> checkPin(const std::optional<QString>& pin,
                                           OrderedMap<QString, int>& attempts,
                                           const IncomingRequest& request);

 private:
  QCoro::Task<void> prepareUploadHandler(IncomingRequest request, ReceiveRouteValues values,
                                         bool v2);
  QCoro::Task<void> uploadHandler(IncomingRequest request, bool v2);
  QCoro::Task<void> cancelHandler(IncomingRequest request, bool v2);
  // Streams the body into a new file; answers its path, throws on failure.
  QCoro::Task<QString> saveBody(IncomingRequest request, QString sessionId, QString fileId,
                                QString destination, QString name,
                                std::optional<FileMetadata> metadata, std::int64_t size);

  std::optional<QString> favoriteAliasOf(const InfoRegisterDto& info,
                                         const IncomingRequest& request) const;
  void updateSession(const QString& sessionId,
                     const std::function<ReceiveSessionState(const ReceiveSessionState&)>& change);
  const ReceiveSessionState* session() const;
  // Whether every file of the session has an outcome, now that `doneFileId` has one.
  bool allFilesDone(const ReceiveSessionState& session, const QString& doneFileId);
  void cancelBySender();
  void abortUploads();
  void endQuickSave(std::optional<QString> lastPath, FileType fileType, bool gallery);

  ServerUtils server_;
  std::shared_ptr<ReceiveHost> host_;
  std::shared_ptr<ReceivePresenter> presenter_;
  ProgressNotifier& progress_;
  SelectedReceivingFilesNotifier& selection_;
  QPointer<FileSaver> fileSaver_;
  BackgroundRunner backgroundRunner_;
  QSet<SavingFile*> uploads_;       // files being written, aborted when their session ends
  QSet<QString> favoriteSessions_;  // sessions whose sender proved to be a favourite
  // The files of the session that have no outcome yet, so that the test whether every file
  // is done after each upload does not walk all of them.
  struct OpenFiles {
    QString sessionId;
    QSet<QString> ids;
  };
  OpenFiles openFiles_;
};

}  // namespace bryndle
