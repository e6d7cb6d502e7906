#include "common/http/kept_connections.h"

#include <QTimer>

#include <algorithm>

#include "common/http/client_connection.h"

namespace bryndle {

namespace {
const char* const kIdleTimerName = "keptConnectionIdleTimer";
}

KeptConnections::~KeptConnections() {
  for (const Idle& idle : idle_) {
    if (idle.connection) idle.connection->closeCleanly();
  }
}

QString KeptConnections::keyOf(bool https, const QString& host, quint16 port,
                               const QString& fingerprint) {
  return (https ? QStringLiteral("https://") : QStringLiteral("http://")) + host +
         QLatin1Char(':') + QString::number(port) + QLatin1Char('#') + fingerprint;
}

ClientConnection* KeptConnections::take(const QString& key) {
  while (true) {
    // The newest first: it is the least likely to have been closed by the peer meanwhile.
    auto found = std::find_if(idle_.rbegin(), idle_.rend(),
                              [&key](const Idle& idle) { return idle.key == key; });
    if (found == idle_.rend()) return nullptr;
    QPointer<ClientConnection> connection = found->connection;
    idle_.erase(std::next(found).base());
    if (!connection) continue;
    connection->setHandlers({});
    delete connection->findChild<QTimer*>(QString::fromLatin1(kIdleTimerName),
                                          Qt::FindDirectChildrenOnly);
    if (!connection->isIdle()) {
      connection->abort();
      connection->deleteLater();
      continue;
    }
    connection->setParent(nullptr);
    return connection;
  }
}

void KeptConnections::keep(const QString& key, ClientConnection* connection) {
  connection->setParent(this);
  if (!connection->isIdle()) {
    drop(connection);
    return;
  }
  // Nothing may arrive on an idle connection: whatever does (a late or stray answer, the
  // peer's close) would be read as the answer to the next request, so the connection goes
  // instead. What TLS itself sends (a peer's session tickets) is no answer.
  ClientConnection::Handlers handlers;
  handlers.readable = [this, connection] {
    if (!connection->isIdle()) drop(connection);
  };
  handlers.failed = [this, connection] { drop(connection); };
  connection->setHandlers(std::move(handlers));
  auto* timer = new QTimer(connection);
  timer->setObjectName(QString::fromLatin1(kIdleTimerName));
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [this, connection] { drop(connection); });
  timer->start(kIdleTimeoutMs);
  idle_.push_back(Idle{key, connection});
  while (idle_.size() > kMaxIdle) {
    QPointer<ClientConnection> oldest = idle_.front().connection;
    if (oldest) {
      drop(oldest);
    } else {
      idle_.erase(idle_.begin());
    }
  }
}

void KeptConnections::drop(ClientConnection* connection) {
  std::erase_if(idle_, [connection](const Idle& idle) {
    return idle.connection == connection || !idle.connection;
  });
  connection->setHandlers({});
  connection->closeCleanly();
  // Possibly inside one of the connection's own handlers.
  connection->deleteLater();
}

}  // namespace bryndle
