#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "common/http/tls_socket_core.h"

namespace bryndle {

class ServerTlsContext;

// One accepted connection of the HTTP server: the non-blocking socket the listener handed
// over and, for HTTPS, an OpenSSL session straight over it, with no buffer of Qt's in
// between. Reads what arrives into one buffer of its own (up to the read buffer size, the
// back-pressure), and writes go to the kernel at once, only what the kernel does not take
// waiting in a buffer. Signals as a socket of Qt's would, from its notifiers only, never
// from inside a call of its owner's: `readyRead` when bytes came, `bytesWritten` when
// waiting bytes went, `encrypted` when the handshake is done, `errorOccurred` and then
// `disconnected` when it ends (the peer's close is RemoteHostClosedError).
class ServerSocket : public QObject {
  Q_OBJECT
 public:
  // Takes the descriptor, which it closes. A TLS connection when `tls` is set: call
  // startServerEncryption() to shake hands.
  ServerSocket(qintptr descriptor, std::shared_ptr<const ServerTlsContext> tls,
               QObject* parent = nullptr);
  ~ServerSocket() override;
  ServerSocket(const ServerSocket&) = delete;
  ServerSocket& operator=(const ServerSocket&) = delete;

  // Whether the descriptor was a connected socket; errorString() says why not.
  bool isValid() const { return valid_; }
  bool isTls() const { return tls_ != nullptr; }
  // An IPv4 peer's address is a plain IPv4 one, however it came.
  QHostAddress peerAddress() const { return peerAddress_; }
  qintptr socketDescriptor() const { return core_.descriptor(); }
  // The SHA-256 fingerprint of the certificate the TLS client showed, if it showed one.
  const std::optional<QString>& peerFingerprint() const { return peerFingerprint_; }
  QString errorString() const { return errorString_; }

  void startServerEncryption();

  // At most this many bytes are read ahead of the owner (0: a default of 1 MiB).
  void setReadBufferSize(qint64 size);
  qint64 bytesAvailable() const { return static_cast<qint64>(input_.size()) - inputTaken_; }
  QByteArray read(qint64 maxSize);
  QByteArray readAll() { return read(bytesAvailable()); }

  // Sends the bytes, or keeps what the kernel does not take yet; answers their count.
  qint64 write(const QByteArray& bytes);
  qint64 bytesToWrite() const { return static_cast<qint64>(output_.size()) - outputSent_; }

  // Ends the connection once the waiting bytes are out (over TLS with its closing word);
  // then `disconnected`.
  void disconnectFromHost();
  // Ends it at once, whatever still waits; then `disconnected`.
  void abort();

 Q_SIGNALS:
  void encrypted();
  void readyRead();
  void bytesWritten(qint64 bytes);
  void errorOccurred(QAbstractSocket::SocketError error);
  void disconnected();

 private:
  enum class State { handshaking, open, closing, closed };
  using Step = TlsSocketCore::Step;

  void onReadable();
  void onWritable();
  void continueHandshake();
  // Reads what has arrived into the buffer, up to its size; answers how it stopped.
  Step fill();
  // Sends waiting bytes until the kernel takes no more.
  Step flush();
  Step writeSome(const char* data, qint64 size, qint64& sent);
  void updateNotifiers();
  // Open, or closing once the waiting bytes are out: reads and writes still go on.
  bool isConnected() const { return state_ == State::open || state_ == State::closing; }
  // Takes into the buffer what the TLS session read ahead of it, telling the owner from the
  // event loop.
  void takeSessionReadAhead();
  void fail(QAbstractSocket::SocketError error, const QString& text);
  // The end a read or write met: the peer's close, or a fault with its words.
  void failOn(Step step);
  // The end a read met, reported as the notifiers do: the peer's close or a fault.
  void reportEnd(Step step);
  void finishClosing();
  void closeSocket();
  // What is read ahead of the owner at most.
  qint64 readBufferLimit() const;
  bool inputFull() const;

  std::shared_ptr<const ServerTlsContext> tls_;
  TlsSocketCore core_;
  State state_ = State::open;
  QHostAddress peerAddress_;
  std::optional<QString> peerFingerprint_;
  QString errorString_;
  QByteArray input_;  // read and not taken yet from inputTaken_ on
  qint64 inputTaken_ = 0;
  QByteArray output_;  // waiting to be sent from outputSent_ on
  qint64 outputSent_ = 0;
  qint64 readBufferSize_ = 0;
  bool valid_ = false;
  bool endReportPosted_ = false;
  bool readyReadPosted_ = false;
};

}  // namespace bryndle
