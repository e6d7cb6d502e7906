#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "common/http/http_failure.h"
#include "common/http/tls_socket_core.h"

namespace bryndle {

class ClientTlsContext;

// One connection of the HTTP client to a peer: a non-blocking TCP socket of our own and, for
// HTTPS, an OpenSSL session over it. Bytes go from the caller's buffer into the session (and
// straight to the kernel) with no buffer of its own in between, and what arrives is read
// only when the caller asks, so that nothing piles up in user space. Driven by socket
// notifiers on the thread that made it; the owner learns what happened through the handlers
// it sets, which may delete the connection later (deleteLater), never at once.
class ClientConnection : public QObject {
 public:
  // What a write or read did besides moving bytes.
  static constexpr qint64 kClosed = -1;  // the peer ended the connection (or reset it)
  static constexpr qint64 kFailed = -2;  // a TLS fault; errorString() says which

  struct Handlers {
    std::function<void()> ready;     // connected, over TLS with the handshake done
    std::function<void()> failed;    // connecting or the handshake failed
    std::function<void()> readable;  // read() has something: bytes, the peer's close or a fault
    std::function<void()> writable;  // write() takes bytes again
  };

  // A TLS connection when `tls` is set, a plain one otherwise.
  explicit ClientConnection(std::shared_ptr<const ClientTlsContext> tls, QObject* parent = nullptr);
  ~ClientConnection() override;
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

  // Connects to `host` (an address, or a name that is looked up), then shakes hands over
  // TLS; ends in the ready or the failed handler.
  void connectToHost(const QString& host, quint16 port);

  bool isOpen() const { return state_ == State::open; }
  // Whether the connection failed because the peer closed it (before or during the
  // handshake, or since).
  bool peerClosed() const { return peerClosed_; }
  // The DER certificate the TLS peer presented; empty for a plain connection.
  QByteArray peerCertificateDer() const;

  // Writes from `data` and answers how many of its bytes were taken: 0 when none could go now
  // (the writable handler follows once more can), or kClosed / kFailed. A TLS session may have
  // sent part of the bytes while answering 0: the next call passes the same bytes again.
  qint64 write(const char* data, qint64 size);
  // Calls the writable handler once the socket takes bytes, even if it takes them now: lets
  // a long run of writes give the event loop its turn.
  void notifyWhenWritable();
  // Reads at most `size` bytes into `data`: how many, 0 when nothing has arrived, kClosed or
  // kFailed.
  qint64 read(char* data, qint64 size);
  // Whether the connection is still open with nothing arrived on it: what an idle one must be.
  bool isIdle();

  // Ends with TLS's closing word, for a connection that carried its last exchange.
  void closeCleanly();
  // Ends at once: whatever the kernel still holds for the peer is thrown away, and the peer
  // sees a reset. Also what the destructor does to a connection still open.
  void abort();

  HttpFailureKind failureKind() const { return failureKind_; }
  QString errorString() const { return errorString_; }

 private:
  enum class State { unconnected, resolving, connecting, handshaking, open, closed };

  void connectToNextAddress();
  void onSocketReadable();
  void onSocketWritable();
  void continueConnecting();
  void continueHandshake();
  void updateNotifiers();
  // Everything that arrived is acknowledged now, not after the kernel's delay: we wait for
  // the peer.
  void acknowledgeAtOnce();
  void failConnecting(HttpFailureKind kind, const QString& text);
  void closeSocket(bool reset);
  // Takes the words of the fault that a write or a read met.
  void takeFault(bool writing);

  std::shared_ptr<const ClientTlsContext> tls_;
  TlsSocketCore core_;
  State state_ = State::unconnected;
  quint16 port_ = 0;
  QList<QHostAddress> addresses_;
  Handlers handlers_;
  bool writeBlocked_ = false;  // the caller waits for the writable handler
  bool peerClosed_ = false;
  HttpFailureKind failureKind_ = HttpFailureKind::connection;
  QString errorString_;
};

}  // namespace bryndle
