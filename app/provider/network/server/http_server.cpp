/*
 * Takes in the sockets of one listening port, holds them to the connection caps and tracks them
 * until they end. A descriptor goes from the listener to accept(), which refuses it, starts a TLS
 * handshake or passes it straight to adopt(); a finished handshake reaches adopt() too. A tracked
 * socket has its entry in handshakes_ or in connections_, and counts once in
 * connectionsPerAddress_. Code that ends one takes it out of its table first and calls release()
 * just when that removal succeeded, which keeps the counts right when several signals report the
 * same end.
 */
#include "provider/network/server/http_server.h"

#include <QTimer>

#include <functional>
#include <optional>

#include "common/http/server_tls_context.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "provider/network/server/http_connection.h"
#include "provider/network/server/http_limits.h"
#include "provider/network/server/server_socket.h"

namespace bryndle {

namespace {

const Logger& serverLog() {
  static const Logger logger(logger_names::server);
  return logger;
}

// Hands every accepted socket descriptor to the server, which builds its own socket for it:
// nothing waits in a queue of pending connections, whatever the clients do.
class SocketListener : public QTcpServer {
 public:
  explicit SocketListener(std::function<void(qintptr)> onAccepted)
      : onAccepted_(std::move(onAccepted)) {}

 protected:
  void incomingConnection(qintptr descriptor) override { onAccepted_(descriptor); }

 private:
  std::function<void(qintptr)> onAccepted_;
};

}  // namespace

HttpServer::HttpServer(SimpleServerRouteBuilder routes, HttpServerLimits limits, QObject* parent)
    : QObject(parent),
      routes_(std::make_shared<const SimpleServerRouteBuilder>(std::move(routes))),
      limits_(limits) {}

// Runs while the tables still exist: ~QObject deletes child sockets and connections only after
// this class's members are destroyed.
HttpServer::~HttpServer() { close(); }

// The old listener and its connections go before the new settings are tried, so a call that throws
// leaves nothing listening.
void HttpServer::listen(quint16 port, std::optional<ServerTlsMaterial> tls) {
  close();
  // Without this, a plain start after an HTTPS one would hand the old context to new sockets.
  tls_.reset();
  if (tls) {
    try {
      tls_ = std::make_shared<const ServerTlsContext>(tls->privateKeyPem, tls->certificatePem);
    } catch (const std::invalid_argument& error) {
      throw ServerBindError(QString::fromUtf8(error.what()));
    }
  }
  // The lambda holds a bare `this`; that works because close() shuts the listener before letting
  // go of it, so no descriptor arrives later. The listener stays local until it has bound, so a
  // failure destroys it and server_ remains null.
  auto server =
      std::make_unique<SocketListener>([this](qintptr descriptor) { accept(descriptor); });
  if (!server->listen(QHostAddress::AnyIPv4, port)) {
    // Shown to the user as it is: it says which port could not be had.
    throw ServerBindError(QStringLiteral("Could not listen on port %1: %2")
                              .arg(QString::number(port), server->errorString()));
  }
  server_ = std::move(server);
  https_ = tls.has_value();
}

bool HttpServer::isListening() const { return server_ && server_->isListening(); }

// Gives the port really bound, so after listen(0) it is the one the system picked.
quint16 HttpServer::port() const { return server_ ? server_->serverPort() : 0; }

void HttpServer::accept(qintptr descriptor) {
  auto* socket = new ServerSocket(descriptor, tls_, this);
  if (!socket->isValid()) {
    serverLog().fine(QStringLiteral("Could not take an accepted connection: ") +
                     socket->errorString());
    delete socket;
    return;
  }
  const QString address = socket->peerAddress().toString();
  // value() yields 0 for an unknown address without inserting it, so a refused peer leaves no
  // entry behind.
  const int fromAddress = connectionsPerAddress_.value(address);
  // The address's own cap is tested first, so a peer already at it is refused without costing
  // another its connection. makeRoom() runs only when the table is full.
  if (fromAddress >= limits_.maxConnectionsPerAddress ||
      (connectionCount() >= limits_.maxConnections && !makeRoom(address, fromAddress))) {
    serverLog().fine(QStringLiteral("Too many connections; dropped one from ") + address);
    socket->abort();
    socket->deleteLater();
    return;
  }
  // Counted only once admitted: the refusals above have nothing to release. From here the place is
  // given back by endHandshake() or by the `closed` slot in adopt().
  ++connectionsPerAddress_[address];
  const Slot slot{address, accepted_++};
  if (socket->isTls()) {
    startHandshake(socket, slot);
  } else {
    adopt(socket, slot);
  }
}

bool HttpServer::makeRoom(const QString& newcomer, int newcomerHolds) {
  struct Candidate {
    // 0: never got a request to a handler; 1: idle between requests; 2: its handler waits for a
    // body that comes slower than a real transfer's; 3: one that comes as fast
    int rank = 0;
    int addressHolds = 0;
    qint64 bytesPerSecond = 0;
    quint64 order = 0;
    ServerSocket* handshake = nullptr;
    HttpConnection* connection = nullptr;
  };
  // The loops only note the best candidate. Closing one removes it from the table being walked, so
  // that waits until both loops are done.
  std::optional<Candidate> victim;
  const auto consider = [&](Candidate candidate, const Slot& slot) {
    // Example for the check below: a newcomer holding 2 cannot displace an address holding 3,
    // which would fall to 2 while the newcomer rises to 3; one holding 4 qualifies, and both end
    // at 3. A newcomer's own address never qualifies while it holds any, so the count accept()
    // read stays right.
    candidate.addressHolds = connectionsPerAddress_.value(slot.address);
    candidate.order = slot.order;
    // Never one whose address would then hold fewer than the newcomer's; a newcomer from an
    // address that holds none may take the place of any.
    if (newcomerHolds > 0 && candidate.addressHolds < newcomerHolds + 2) return;
    // True when `a` should be closed before `b`. Rank outweighs the rest: a rank 0 connection of
    // an address holding 1 goes before a rank 1 connection of an address holding 10. `order` is
    // unique, so the choice does not depend on the hash's iteration order.
    const auto before = [](const Candidate& a, const Candidate& b) {
      if (a.rank != b.rank) return a.rank < b.rank;
      if (a.addressHolds != b.addressHolds) return a.addressHolds > b.addressHolds;
      if (a.bytesPerSecond != b.bytesPerSecond) return a.bytesPerSecond < b.bytesPerSecond;
      return a.order < b.order;
    };
    if (!victim || before(candidate, *victim)) victim = candidate;
  };
  for (auto it = handshakes_.cbegin(); it != handshakes_.cend(); ++it)
    consider(Candidate{.rank = 0, .handshake = it.key()}, it.value());
  for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
    switch (it.key()->standing()) {
      case HttpConnection::Standing::unproven:
        consider(Candidate{.rank = 0, .connection = it.key()}, it.value());
        break;
      case HttpConnection::Standing::idle:
        consider(Candidate{.rank = 1, .connection = it.key()}, it.value());
        break;
      case HttpConnection::Standing::awaitingPeer: {
        const qint64 rate = it.key()->peerBytesPerSecond();
        // The bound itself counts as fast: 16,383 bytes per second gives rank 2, and 16,384 gives
        // rank 3.
        consider(Candidate{.rank = rate < http_limits::kSteadyBytesPerSecond ? 2 : 3,
                           .bytesPerSecond = rate,
                           .connection = it.key()},
                 it.value());
        break;
      }
      // Not offered at all, so a table full of busy connections yields no victim and the newcomer
      // is dropped.
      case HttpConnection::Standing::busy:
        break;
    }
  }
  if (!victim) return false;
  serverLog().fine(QStringLiteral("All connections taken; closed a waiting one for one from ") +
                   newcomer);
  // Both forget the connection at once, so its place is free when this returns.
  if (victim->handshake) {
    endHandshake(victim->handshake);
  } else {
    victim->connection->abort();
  }
  return true;
}

void HttpServer::startHandshake(ServerSocket* socket, const Slot& slot) {
  handshakes_.insert(socket, slot);
  // A child of the socket, so it is deleted along with it.
  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);
  connect(socket, &ServerSocket::encrypted, this, [this, socket, deadline] {
    const auto found = handshakes_.constFind(socket);
    if (found == handshakes_.cend()) return;
    // Copied before the erase destroys the entry. The same slot goes on to adopt(), so the address
    // count and the age used by makeRoom() carry over from the handshake.
    const Slot slot = found.value();
    handshakes_.erase(found);
    deadline->stop();
    disconnect(socket, nullptr, this, nullptr);
    adopt(socket, slot);
  });
  // Can run more than once for a socket: the deadline stays connected until the deferred deletion.
  // The table lookups make later runs do nothing.
  const auto fail = [this, socket] {
    if (handshakes_.contains(socket))
      serverLog().fine(QStringLiteral("TLS handshake failed: ") + socket->errorString());
    endHandshake(socket);
  };
  connect(socket, &ServerSocket::errorOccurred, this, fail);
  connect(socket, &ServerSocket::disconnected, this, fail);
  connect(deadline, &QTimer::timeout, this, fail);
  deadline->start(limits_.handshakeTimeoutMs);
  // Started last, so that even a signal raised inside the call finds the table entry and the slots
  // in place.
  socket->startServerEncryption();
}

void HttpServer::endHandshake(ServerSocket* socket) {
  const auto found = handshakes_.constFind(socket);
  if (found == handshakes_.cend()) return;
  const QString address = found.value().address;
  handshakes_.erase(found);
  // Must precede abort(), which can emit `disconnected` and would otherwise run the failure slot
  // again from inside this call.
  disconnect(socket, nullptr, this, nullptr);
  release(address);
  socket->abort();
  // Not deleted here: this may run inside one of the socket's own signals.
  socket->deleteLater();
  Q_EMIT connectionClosed();
}

void HttpServer::adopt(ServerSocket* socket, const Slot& slot) {
  // The handler keeps its own reference to the route table, so the table lives as long as the
  // handler does, whatever happens to the server.
  auto routes = routes_;
  auto* connection = new HttpConnection(
      socket, [routes](IncomingRequest request) { routes->handle(std::move(request)); }, limits_,
      this);
  connections_.insert(connection, slot);
  connect(connection, &HttpConnection::closed, this, [this, connection, address = slot.address] {
    // remove() succeeds only for a connection still tracked. During close() the table is already
    // empty, so the signal then neither releases a count nor emits connectionClosed.
    if (connections_.remove(connection)) {
      release(address);
      connection->deleteLater();
      Q_EMIT connectionClosed();
    }
  });
}

void HttpServer::release(const QString& address) {
  const auto found = connectionsPerAddress_.find(address);
  if (found == connectionsPerAddress_.end()) return;
  // Erased at zero, so the hash holds only addresses with open connections instead of growing with
  // every address seen.
  if (--found.value() <= 0) connectionsPerAddress_.erase(found);
}

void HttpServer::close() {
  if (server_) {
    server_->close();
    // Not deleted here: close() may run inside one of the server's own signals.
    server_.release()->deleteLater();
  }
  // The table is emptied before any socket is aborted, so slots that run meanwhile find nothing to
  // remove and this loop walks a list that cannot change.
  const auto handshakes = std::exchange(handshakes_, {}).keys();
  for (ServerSocket* socket : handshakes) {
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
  }
  const auto connections = std::exchange(connections_, {}).keys();
  for (HttpConnection* connection : connections) {
    connection->abort();
    connection->deleteLater();
  }
  connectionsPerAddress_.clear();
}

}  // namespace bryndle
