#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "provider/network/server/http_server.h"

namespace bryndle {

// What a start captured; the routes keep these values until the next start.
struct StartedServer {
  SimpleServer httpServer;
  QString alias;
  int port = 0;
  bool https = false;
};

// The start, stop and restart of the listening server, with their log lines (logger "Server").
// The server service keeps its state in step with `running()`.
class ServerRunner {
 public:
  struct Dependencies {
    // A new random alias for a blank one.
    std::function<QString()> generateAlias;
    // The device's key and certificate; asked only for HTTPS.
    std::function<ServerTlsMaterial()> tlsMaterial;
    // Fills the route table for a start with its alias, port and https flag.
    std::function<void(SimpleServerRouteBuilder& routes, const QString& alias, int port,
                       bool https)>
        installRoutes;
    // The connection limits and deadlines of every server it starts.
    HttpServerLimits limits;
  };

  static constexpr int kDefaultPort = 47258;

  explicit ServerRunner(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

  // Nothing when a server runs already (logged, nothing changes). Throws ServerBindError
  // when it cannot bind; nothing runs then.
  std::optional<StartedServer> start(const QString& alias, bool https, int port);
  void stop();
  std::optional<StartedServer> restart(const QString& alias, bool https, int port);

  const std::optional<StartedServer>& running() const { return running_; }

  // A port outside 0..65535 becomes the default; 0 stays (any free port).
  static int normalizePort(int port);

 private:
  Dependencies dependencies_;
  std::optional<StartedServer> running_;
};

}  // namespace bryndle
