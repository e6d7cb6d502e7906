#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>
#include <utility>

#include "common/http/socket_bio.h"

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace bryndle {

// What a connection of the client and one of the server share: a non-blocking socket, for
// HTTPS the OpenSSL session straight over it, and the socket's two notifiers. It moves bytes
// and says what each move came to; when to read, write or wait is its owner's.
class TlsSocketCore {
 public:
  // What a read, a write or a handshake step came to.
  enum class Step {
    moved,       // bytes went
    wantsRead,   // nothing can go before the socket is readable
    wantsWrite,  // nothing can go before the socket is writable
    ended,       // the peer ended the connection (or reset it)
    failed,      // a fault; faultText() says which
  };

  TlsSocketCore() = default;
  // Closes a socket still open, as close(false).
  ~TlsSocketCore();
  TlsSocketCore(const TlsSocketCore&) = delete;
  TlsSocketCore& operator=(const TlsSocketCore&) = delete;

  // Takes the descriptor of a connected (or connecting) non-blocking socket, which it closes.
  void adopt(int descriptor) { socket_ = SocketEnd{descriptor}; }
  int descriptor() const { return socket_.descriptor; }
  bool peerEnded() const { return socket_.peerEnded; }

  // Watches the socket from the thread of `owner`: `readable` and `writable` run from its
  // notifiers, which start turned on until the owner's first setNotifiers().
  template <typename Readable, typename Writable>
  void watch(QObject* owner, Readable readable, Writable writable) {
    readNotifier_ = new QSocketNotifier(socket_.descriptor, QSocketNotifier::Read, owner);
    writeNotifier_ = new QSocketNotifier(socket_.descriptor, QSocketNotifier::Write, owner);
    QObject::connect(readNotifier_, &QSocketNotifier::activated, owner, std::move(readable));
    QObject::connect(writeNotifier_, &QSocketNotifier::activated, owner, std::move(writable));
  }
  // Which notifiers are on; nothing before watch() or after close().
  void setNotifiers(bool reading, bool writing);

  // Sets up a TLS session over the socket, as the server or the client of the handshake;
  // false when OpenSSL could not.
  bool startSession(SSL_CTX* context, bool server);
  bool hasSession() const { return session_ != nullptr; }
  // Takes the handshake as far as the socket allows: moved when it is done, wantsRead or
  // wantsWrite, ended when the peer hung up, failed with the failure's words in faultText().
  Step continueHandshake();
  // The DER certificate the TLS peer presented; empty when none.
  QByteArray peerCertificateDer() const;

  // Reads at most `size` bytes into `data`, their count in `got`.
  Step read(char* data, qint64 size, qint64& got);
  // Writes from `data`, how many of its bytes went in `sent`. A TLS session may have sent
  // part of them while answering wantsRead or wantsWrite: the next call passes the same
  // bytes again. A write that met a peer gone away leaves readable what the peer sent before
  // (its answer); any other end or fault ends the session.
  Step write(const char* data, qint64 size, qint64& sent);
  // Whether the session holds records it read ahead, which no notifier reports.
  bool hasReadAhead() const;
  // Whether the connection is still open with nothing arrived on it. Reads what TLS itself
  // sent meanwhile (a peer's session tickets), but no byte of the stream.
  bool isQuiet();

  // The session waits for the socket the other way round than its caller: a read that must
  // write first (TLS's answer to a key update), or a write that must read. Answers and
  // forgets.
  bool readWantsWrite() const { return readWantsWrite_; }
  bool writeWantsRead() const { return writeWantsRead_; }
  bool takeReadWantsWrite() { return std::exchange(readWantsWrite_, false); }
  bool takeWriteWantsRead() { return std::exchange(writeWantsRead_, false); }

  // OpenSSL failed, or the owner ended the session: no further call on it.
  bool sessionBroken() const { return sessionBroken_; }
  void breakSession() {
    if (session_) sessionBroken_ = true;
  }
  // The words of the last fault, and whether they are OpenSSL's (else the socket's).
  const QString& faultText() const { return faultText_; }
  bool faultIsTls() const { return faultIsTls_; }

  // TLS's closing word, one try, never waited for: the peer learns that nothing was cut off.
  void sayGoodbye();
  // Lets go of the notifiers and the session and closes the socket; with `reset`, whatever
  // the kernel still holds for the peer is thrown away, and the peer sees a reset.
  void close(bool reset);

 private:
  // What an OpenSSL call of the open session came to.
  Step sessionStep(int result, bool writing);
  // What a failed read or write of the plain socket came to, from its errno.
  Step socketStep(int error, bool writing);

  struct SessionFree {
    void operator()(SSL* session) const;
  };
  std::unique_ptr<SSL, SessionFree> session_;
  SocketEnd socket_;
  QSocketNotifier* readNotifier_ = nullptr;
  QSocketNotifier* writeNotifier_ = nullptr;
  bool readWantsWrite_ = false;
  bool writeWantsRead_ = false;
  bool sessionBroken_ = false;
  bool faultIsTls_ = false;
  QString faultText_;
};

}  // namespace bryndle
