#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace bryndle {

class ClientConnection;

// The idle connections of one client, kept from one streamed request to the next so that a
// run of uploads to one peer pays for one connection and one TLS handshake instead of one
// each. A connection is kept under the scheme, address, port and expected fingerprint it was
// opened (and checked) for, and only a request with the very same ones takes it again: it is
// never shared between peers or fingerprints. An idle connection that the peer closes, that
// receives anything, or that stays idle too long is dropped. Lives on its client's thread.
class KeptConnections : public QObject {
 public:
  // Shorter than a server's usual idle time, so that we, not the peer, end a connection that
  // is no longer used.
  static constexpr int kIdleTimeoutMs = 5'000;
  // Idle connections at most; the oldest goes first.
  static constexpr std::size_t kMaxIdle = 4;

  using QObject::QObject;
  ~KeptConnections() override;

  // The key of a request's connection; `fingerprint` is the one the peer must have (empty
  // when nothing is checked).
  static QString keyOf(bool https, const QString& host, quint16 port, const QString& fingerprint);

  // An idle, still open connection kept under `key`, now owned by the caller (no parent, no
  // handlers left); nullptr when there is none.
  ClientConnection* take(const QString& key);
  // Keeps an open connection that has just carried a whole exchange. Takes ownership.
  void keep(const QString& key, ClientConnection* connection);

  std::size_t idleCount() const { return idle_.size(); }

 private:
  struct Idle {
    QString key;
    QPointer<ClientConnection> connection;
  };
  void drop(ClientConnection* connection);

  std::vector<Idle> idle_;  // oldest first
};

}  // namespace bryndle
