#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

#include <memory>
#include <optional>

#include "provider/network/server/http_limits.h"
#include "provider/network/server/simple_server_route_builder.h"

namespace bryndle {

class HttpConnection;

// The device's PEM key and certificate for serving HTTPS.
struct ServerTlsMaterial {
  QByteArray privateKeyPem;
  QByteArray certificatePem;
};

// A failure to bind (port in use, no permission, unreadable TLS material).
class ServerBindError : public std::runtime_error {
 public:
  explicit ServerBindError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// Listens on all IPv4 interfaces, plain or with TLS, and routes every request through its
// route table. Tracks its live connections so that closing aborts every one of them. TLS is
// started on each accepted socket here, with a deadline, so that a client that goes away in
// its handshake is forgotten at once; handshakes count against the connection caps.
class HttpServer : public QObject {
  Q_OBJECT
 public:
  explicit HttpServer(SimpleServerRouteBuilder routes, HttpServerLimits limits = {},
                      QObject* parent = nullptr);
  ~HttpServer() override;

  // Binds 0.0.0.0:port (port 0 picks a free one); throws ServerBindError.
  void listen(quint16 port, std::optional<ServerTlsMaterial> tls = std::nullopt);
  bool isListening() const;
  quint16 port() const;
  bool isHttps() const { return https_; }

  // Stops listening and drops every open connection at once.
  void close();
  // Connections, TLS handshakes under way included.
  int connectionCount() const { return static_cast<int>(connections_.size() + handshakes_.size()); }

 Q_SIGNALS:
  // A connection ended (for tests and diagnostics).
  void connectionClosed();

 private:
  void accept(qintptr descriptor);
  void startHandshake(QSslSocket* socket);
  void endHandshake(QSslSocket* socket);
  void adopt(QTcpSocket* socket);
  void release(const QString& address);

  std::shared_ptr<const SimpleServerRouteBuilder> routes_;
  std::unique_ptr<QTcpServer> server_;
  HttpServerLimits limits_;
  std::optional<QSslConfiguration> tls_;
  QSet<HttpConnection*> connections_;
  QSet<QSslSocket*> handshakes_;
  QHash<QString, int> connectionsPerAddress_;
  bool https_ = false;
};

// The running server as the server state holds it: a shared handle whose only operation is
// closing with force. Copies compare equal when they hold the same server.
class SimpleServer {
 public:
  SimpleServer() = default;
  explicit SimpleServer(std::shared_ptr<HttpServer> server) : server_(std::move(server)) {}

  void close() const {
    if (server_) server_->close();
  }
  HttpServer* server() const { return server_.get(); }
  bool operator==(const SimpleServer& other) const { return server_ == other.server_; }

 private:
  std::shared_ptr<HttpServer> server_;
};

}  // namespace bryndle
