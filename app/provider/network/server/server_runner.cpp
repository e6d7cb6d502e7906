/*
 * Runs at most one server at a time and remembers what it was started with. start() settles the
 * alias and port first, because the route installer receives both, then moves the filled routes
 * into a new server and listens. running_ is set only after listen() has returned, so an exception
 * there leaves nothing recorded as running.
 */
#include "provider/network/server/server_runner.h"

#include "common/util/logger.h"
#include "common/util/logger_names.h"

namespace bryndle {

namespace {

const Logger& runnerLog() {
  static const Logger logger(logger_names::server);
  return logger;
}

}  // namespace

int ServerRunner::normalizePort(int port) { return port < 0 || port > 65535 ? kDefaultPort : port; }

std::optional<StartedServer> ServerRunner::start(const QString& alias, bool https, int port) {
  if (running_) {
    runnerLog().info(QStringLiteral("Server already running."));
    return std::nullopt;
  }
  QString serverAlias = alias.trimmed();
  if (serverAlias.isEmpty() && dependencies_.generateAlias)
    serverAlias = dependencies_.generateAlias();
  const int serverPort = normalizePort(port);

  SimpleServerRouteBuilder routes;
  if (dependencies_.installRoutes)
    dependencies_.installRoutes(routes, serverAlias, serverPort, https);

  runnerLog().info(QStringLiteral("Starting server..."));
  auto server = std::make_shared<HttpServer>(std::move(routes), dependencies_.limits);
  std::optional<ServerTlsMaterial> tls;
  // Without a callback, HTTPS still passes default-constructed material, so tls is empty only for
  // plain HTTP.
  if (https) tls = dependencies_.tlsMaterial ? dependencies_.tlsMaterial() : ServerTlsMaterial{};
  server->listen(static_cast<quint16>(serverPort), std::move(tls));
  runnerLog().info(QStringLiteral("Server started. (Port: %1, %2)")
                       .arg(serverPort)
                       .arg(https ? QStringLiteral("HTTPS only") : QStringLiteral("HTTP only")));

  running_ = StartedServer{SimpleServer(std::move(server)), serverAlias, serverPort, https};
  return running_;
}

void ServerRunner::stop() {
  runnerLog().info(QStringLiteral("Stopping server..."));
  // With nothing running, only the two log lines are written, so restart() also works as a first
  // start.
  if (running_) running_->httpServer.close();
  running_.reset();
  runnerLog().info(QStringLiteral("Server stopped."));
}

std::optional<StartedServer> ServerRunner::restart(const QString& alias, bool https, int port) {
  // Has to come first, since start() refuses while running_ is set.
  stop();
  return start(alias, https, port);
}

}  // namespace bryndle
