#include "common/http/kept_connections.h"

#include <QSslSocket>
#include <QTimer>

#include <algorithm>

namespace bryndle {

namespace {
const char* const kIdleTimerName = "keptConnectionIdleTimer";
}

KeptConnections::~KeptConnections() {
  for (const Idle& idle : idle_) {
    if (idle.socket) idle.socket->abort();
  }
}

QString KeptConnections::keyOf(bool https, const QString& host, quint16 port,
                               const QString& fingerprint) {
  return (https ? QStringLiteral("https://") : QStringLiteral("http://")) + host +
         QLatin1Char(':') + QString::number(port) + QLatin1Char('#') + fingerprint;
}

bool KeptConnections::usable(const QAbstractSocket& socket) {
  if (socket.state() != QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0)
    return false;
  if (const auto* tls = qobject_cast<const QSslSocket*>(&socket)) return tls->isEncrypted();
  return true;
}

QAbstractSocket* KeptConnections::take(const QString& key) {
  while (true) {
    // The newest first: it is the least likely to have been closed by the peer meanwhile.
    auto found = std::find_if(idle_.rbegin(), idle_.rend(),
                              [&key](const Idle& idle) { return idle.key == key; });
    if (found == idle_.rend()) return nullptr;
    QPointer<QAbstractSocket> socket = found->socket;
    idle_.erase(std::next(found).base());
    if (!socket) continue;
    QObject::disconnect(socket, nullptr, this, nullptr);
    delete socket->findChild<QTimer*>(QString::fromLatin1(kIdleTimerName),
                                      Qt::FindDirectChildrenOnly);
    if (!usable(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->setParent(nullptr);
    return socket;
  }
}

void KeptConnections::keep(const QString& key, QAbstractSocket* socket) {
  socket->setParent(this);
  if (!usable(*socket)) {
    drop(socket);
    return;
  }
  // Nothing may arrive on an idle connection: whatever does (a late or stray answer) would be
  // read as the answer to the next request, so the connection goes instead.
  connect(socket, &QAbstractSocket::readyRead, this, [this, socket] { drop(socket); });
  connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { drop(socket); });
  connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { drop(socket); });
  auto* timer = new QTimer(socket);
  timer->setObjectName(QString::fromLatin1(kIdleTimerName));
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [this, socket] { drop(socket); });
  timer->start(kIdleTimeoutMs);
  idle_.push_back(Idle{key, socket});
  while (idle_.size() > kMaxIdle) {
    QPointer<QAbstractSocket> oldest = idle_.front().socket;
    if (oldest) {
      drop(oldest);
    } else {
      idle_.erase(idle_.begin());
    }
  }
}

void KeptConnections::drop(QAbstractSocket* socket) {
  std::erase_if(idle_,
                [socket](const Idle& idle) { return idle.socket == socket || !idle.socket; });
  QObject::disconnect(socket, nullptr, this, nullptr);
  socket->abort();
  // Possibly inside one of the socket's own signals.
  socket->deleteLater();
}

}  // namespace bryndle
