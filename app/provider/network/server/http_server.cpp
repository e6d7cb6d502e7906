#include "provider/network/server/http_server.h"

#include <QSslServer>
#include <QSslSocket>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "provider/network/server/http_connection.h"
#include "provider/network/server/http_limits.h"
#include "provider/network/server/tls_configuration.h"

namespace bryndle {

HttpServer::HttpServer(SimpleServerRouteBuilder routes, HttpServerLimits limits, QObject* parent)
    : QObject(parent),
      routes_(std::make_shared<const SimpleServerRouteBuilder>(std::move(routes))),
      limits_(limits) {}

HttpServer::~HttpServer() { close(); }

void HttpServer::listen(quint16 port, std::optional<ServerTlsMaterial> tls) {
  close();
  std::unique_ptr<QTcpServer> server;
  if (tls) {
    QSslConfiguration configuration;
    try {
      configuration = serverTlsConfiguration(tls->privateKeyPem, tls->certificatePem);
    } catch (const std::invalid_argument& error) {
      throw ServerBindError(QString::fromUtf8(error.what()));
    }
    auto sslServer = std::make_unique<QSslServer>();
    sslServer->setSslConfiguration(configuration);
    sslServer->setHandshakeTimeout(http_limits::kTlsHandshakeTimeoutMs);
    // Client certificates are taken without an authority: their fingerprint is what counts.
    connect(sslServer.get(), &QSslServer::sslErrors, this,
            [](QSslSocket* socket, const QList<QSslError>&) { socket->ignoreSslErrors(); });
    connect(sslServer.get(), &QSslServer::errorOccurred, this,
            [](QSslSocket* socket, QAbstractSocket::SocketError) {
              Logger(logger_names::server).fine(QStringLiteral("TLS handshake failed: ") + socket->errorString());
            });
    server = std::move(sslServer);
  } else {
    server = std::make_unique<QTcpServer>();
  }
  connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpServer::acceptPending);
  if (!server->listen(QHostAddress::AnyIPv4, port)) {
    throw ServerBindError(server->errorString());
  }
  server_ = std::move(server);
  https_ = tls.has_value();
}

bool HttpServer::isListening() const { return server_ && server_->isListening(); }

quint16 HttpServer::port() const { return server_ ? server_->serverPort() : 0; }

void HttpServer::acceptPending() {
  while (server_ && server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    if (!socket) break;
    if (connections_.size() >= limits_.maxConnections) {
      Logger(logger_names::server).fine(QStringLiteral("Too many connections; dropped one from ") +
                                            socket->peerAddress().toString());
      socket->abort();
      socket->deleteLater();
      continue;
    }
    adopt(socket);
  }
}

void HttpServer::adopt(QTcpSocket* socket) {
  auto routes = routes_;
  auto* connection = new HttpConnection(socket, [routes](IncomingRequest request) { routes->handle(std::move(request)); },
                                      limits_, this);
  connections_.insert(connection);
  connect(connection, &HttpConnection::closed, this, [this, connection] {
    if (connections_.remove(connection)) {
      connection->deleteLater();
      Q_EMIT connectionClosed();
    }
  });
}

void HttpServer::close() {
  if (server_) {
    server_->close();
    // Not deleted here: close() may run inside one of the server's own signals.
    server_.release()->deleteLater();
  }
  const auto connections = std::exchange(connections_, {});
  for (HttpConnection* connection : connections) {
    connection->abort();
    connection->deleteLater();
  }
}

}  // namespace bryndle
