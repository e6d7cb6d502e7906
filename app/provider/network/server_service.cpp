/*
 * Starts and stops the HTTP server and publishes what runs as an optional state, where nullopt
 * means stopped. A start goes through the runner, which gets a callback to install the routes, and
 * the state is set only once the runner has returned a server. The receive controller reads and
 * changes that same state through three callbacks into this service.
 */
#include "provider/network/server_service.h"

namespace bryndle {

// A stored 8080 comes back as it is, a stored 0 as ServerRunner::kDefaultPort.
int serverPortFromSettings(int storedPort) {
  return storedPort == 0 ? ServerRunner::kDefaultPort : storedPort;
}

// The receive controller and the runner are built from dependencies_, so that member must be
// initialised before them. The progress, selection and fileSaver pointers are dereferenced here
// and must be set, although they default to null.
ServerService::ServerService(Dependencies dependencies, QObject* parent)
    : Service<std::optional<ServerState>>(std::nullopt, parent),
      dependencies_(std::move(dependencies)),
      receive_(new ReceiveController(
          ServerUtils{
              .getStateOrNull = [this]() -> const std::optional<ServerState>& { return state(); },
              .setState =
                  [this](const std::function<ServerState(const ServerState&)>& change) {
                    // While the server is stopped there is no state to change, so a late call is
                    // dropped.
                    if (state()) setState(change(*state()));
                  },
              .editState =
                  [this](const std::function<void(ServerState&)>& edit) {
                    if (state())
                      editState([&edit](std::optional<ServerState>& now) { edit(*now); });
                  },
          },
          dependencies_.receiveHost, dependencies_.receivePresenter, *dependencies_.progress,
          *dependencies_.selection, *dependencies_.fileSaver, this)),
      runner_(ServerRunner::Dependencies{
          .generateAlias = dependencies_.generateAlias,
          .tlsMaterial = dependencies_.tlsMaterial,
          .installRoutes =
              [this](SimpleServerRouteBuilder& routes, const QString& alias, int port, bool https) {
                const ReceiveRouteValues values{
                    .alias = alias,
                    .fingerprint =
                        dependencies_.fingerprint ? dependencies_.fingerprint() : QString(),
                    .https = https,
                    .port = port,
                };
                // These routes go in first: on an equal method and path the receive controller's
                // handler, added after them, replaces theirs.
                if (dependencies_.installOtherRoutes)
                  dependencies_.installOtherRoutes(routes, values);
                receive_->installRoutes(routes, values);
              },
          .limits = dependencies_.serverLimits,
      }) {}

ServerService::~ServerService() {
  if (state()) stopServer();
}

std::optional<ServerState> ServerService::startServerFromSettings() {
  const ServerStartSettings settings =
      dependencies_.startSettings ? dependencies_.startSettings() : ServerStartSettings{};
  return startServer(settings.alias, settings.https, settings.port);
}

std::optional<ServerState> ServerService::startServer(const QString& alias, bool https, int port) {
  // If this throws or gives nullopt, setState below is not reached and the state stays as it was.
  const std::optional<StartedServer> started = runner_.start(alias, https, port);
  if (!started) return std::nullopt;
  ServerState next;
  next.httpServer = started->httpServer.server();
  next.alias = started->alias;
  next.port = started->port;
  next.https = started->https;
  setState(next);
  return next;
}

void ServerService::stopServer() {
  // The session goes with the server: its waiting request and its uploads end now.
  receive_->closeSession();
  runner_.stop();
  setState(std::nullopt);
}

std::optional<ServerState> ServerService::restartServer(const QString& alias, bool https,
                                                        int port) {
  // The old server is gone before the new one is tried, so a failed start leaves the service
  // stopped.
  stopServer();
  return startServer(alias, https, port);
}

}  // namespace bryndle
