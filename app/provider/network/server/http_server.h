#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <memory>
#include <optional>

#include "provider/network/server/http_limits.h"
#include "provider/network/server/simple_server_route_builder.h"

namespace bryndle {

class HttpConnection;
class ServerSocket;
class ServerTlsContext;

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
//
// When every connection is taken, a new one takes the place of one that is doing the least of
// use: first of those that never got a request to a handler (a handshake under way, a header
// that does not come), then of those idle between requests, then of those whose handler waits
// for a body that comes slower than a real transfer's, and last of those whose body comes as
// fast; a request whose handler waits for nothing from its peer (its own work, a slow disk, the
// user) is never cut. The one closed is, among those, of the address that holds the most
// connections, the slowest, then the oldest; and only if that address would still hold at least
// as many as the newcomer's (any address that holds none gets in): whoever holds many
// connections cannot keep a device out that asks with one, and addresses that all hold their
// share do not take each other's connections in turn.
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
  // Who holds a place in the connection table, and since when.
  struct Slot {
    QString address;
    quint64 order = 0;  // the count of connections accepted before it
  };

  void accept(qintptr descriptor);
  // Closes one connection to make room for one from an address that holds `newcomerHolds`
  // connections; false when none may go.
  bool makeRoom(const QString& newcomer, int newcomerHolds);
  void startHandshake(ServerSocket* socket, const Slot& slot);
  void endHandshake(ServerSocket* socket);
  void adopt(ServerSocket* socket, const Slot& slot);
  void release(const QString& address);

  std::shared_ptr<const SimpleServerRouteBuilder> routes_;
  std::unique_ptr<QTcpServer> server_;
  HttpServerLimits limits_;
  std::shared_ptr<const ServerTlsContext> tls_;
  QHash<HttpConnection*, Slot> connections_;
  QHash<ServerSocket*, Slot> handshakes_;
  QHash<QString, int> connectionsPerAddress_;
  quint64 accepted_ = 0;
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
