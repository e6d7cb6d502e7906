#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/service.h"
#include "model/server_state.h"
#include "provider/network/receive_controller.h"
#include "provider/network/server/http_server.h"
#include "provider/network/server/server_runner.h"

namespace bryndle {

class FileSaver;
class ProgressNotifier;
class SelectedReceivingFilesNotifier;

// Alias, port and scheme that a start from the settings uses.
struct ServerStartSettings {
  QString alias;
  bool https = true;
  int port = ServerRunner::kDefaultPort;
};

// The port a start from the settings uses: a stored 0 would have the system pick a random
// port that no peer looks for, so it counts as unusable, as a port out of range does.
int serverPortFromSettings(int storedPort);

// Owns the listening server and its state: nothing while stopped, else the running server
// with the one receive session and the PIN attempt counters. Screens reach the session
// through the forwarders.
class ServerService : public Service<std::optional<ServerState>> {
 public:
  struct Dependencies {
    std::function<ServerStartSettings()> startSettings;
    std::function<QString()> generateAlias;
    std::function<ServerTlsMaterial()> tlsMaterial;
    // This device's fingerprint, captured by every start.
    std::function<QString()> fingerprint;
    // The routes of other controllers (discovery, hand-over, share via link).
    std::function<void(SimpleServerRouteBuilder&, const ReceiveRouteValues&)> installOtherRoutes;
    std::shared_ptr<ReceiveHost> receiveHost;
    std::shared_ptr<ReceivePresenter> receivePresenter;
    ProgressNotifier* progress = nullptr;
    SelectedReceivingFilesNotifier* selection = nullptr;
    FileSaver* fileSaver = nullptr;
    // The server's connection limits and deadlines; tests shorten them.
    HttpServerLimits serverLimits;
  };

  explicit ServerService(Dependencies dependencies, QObject* parent = nullptr);
  ~ServerService() override;

  // Throw ServerBindError when the server cannot listen; the state then stays "stopped".
  std::optional<ServerState> startServerFromSettings();
  std::optional<ServerState> startServer(const QString& alias, bool https, int port);
  void stopServer();
  std::optional<ServerState> restartServer(const QString& alias, bool https, int port);

  void closeSession() { receive_->closeSession(); }
  QCoro::Task<void> cancelSession() { return receive_->cancelSession(); }
  void acceptFileRequest(ReceiveSelection selection) {
    receive_->acceptFileRequest(std::move(selection));
  }
  void declineFileRequest() { receive_->declineFileRequest(); }
  void setSessionSaveToGallery(bool saveToGallery) {
    receive_->setSessionSaveToGallery(saveToGallery);
  }
  void setSessionDestinationDir(QString directory) {
    receive_->setSessionDestinationDir(std::move(directory));
  }

  ReceiveController& receiveController() { return *receive_; }

 private:
  Dependencies dependencies_;
  ReceiveController* receive_;
  ServerRunner runner_;
};

}  // namespace bryndle
