/*
 * Gives the server tests a client that sends exact bytes, and TLS certificates made at run time by
 * the openssl program, which must be on the path. RawClient gathers whatever its socket delivers
 * in one buffer, and takeResponse() cuts one whole response off the front, so the bytes behind it
 * stay for the next call and pipelined answers can be read one by one. Connecting, response() and
 * waitClosed() run the event loop until their condition holds or time is up, so a server on the
 * same thread can work meanwhile.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <stdexcept>

#include "support/event_loop.h"

namespace bryndle::test {

// A key and a self-signed certificate made once per test program; never stored in the tree.
struct ServerTestIdentity {
  QByteArray keyPem;
  QByteArray certificatePem;
  // The files last until the program ends, when the directory in makeIdentity() is removed.
  QString keyPath;
  QString certificatePath;
};

// The name also becomes the file name, so each identity needs its own; a repeated one would
// overwrite the earlier files.
inline ServerTestIdentity makeIdentity(const QString& commonName) {
  static QTemporaryDir dir;
  const QString key = dir.filePath(commonName + QStringLiteral(".key"));
  const QString certificate = dir.filePath(commonName + QStringLiteral(".crt"));
  QProcess openssl;
  // -nodes leaves the key without a passphrase, so that it can be loaded with none given.
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName,
                 QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate});
  // waitForFinished() also returns false when the program could not be started.
  if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
    throw std::runtime_error("openssl could not make a test certificate");
  }
  QFile keyFile(key), certificateFile(certificate);
  keyFile.open(QIODevice::ReadOnly);
  certificateFile.open(QIODevice::ReadOnly);
  return {keyFile.readAll(), certificateFile.readAll(), key, certificate};
}

inline const ServerTestIdentity& serverTestIdentity() {
  // openssl runs at the first call only, and all source files of the program share the result. If
  // it throws, the next call tries again.
  static const ServerTestIdentity identity = makeIdentity(QStringLiteral("server"));
  return identity;
}

inline const ServerTestIdentity& clientTestIdentity() {
  static const ServerTestIdentity identity = makeIdentity(QStringLiteral("client"));
  return identity;
}

struct RawResponse {
  int status = 0;
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;

  // Names are stored in lower case, so a name passed with capitals finds nothing. Of repeated
  // headers the first one counts.
  std::optional<QByteArray> header(const QByteArray& lowerName) const {
    for (const auto& [name, value] : headers) {
      if (name == lowerName) return value;
    }
    return std::nullopt;
  }
};

// Parses one response from the front of `data` (content-length bodies); removes it.
inline std::optional<RawResponse> takeResponse(QByteArray& data, bool headRequest = false) {
  const qsizetype end = data.indexOf("\r\n\r\n");
  // An incomplete response leaves `data` untouched, so the caller can try again when more bytes
  // have come.
  if (end < 0) return std::nullopt;
  const QList<QByteArray> lines = data.left(end).split('\n');
  RawResponse response;
  // "HTTP/1.1 404 Not Found" gives 404 as its second word; value() returns an empty array for a
  // missing word, which becomes status 0.
  const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
  response.status = statusLine.value(1).toInt();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // Only the first colon splits, so a value may hold more of them. The carriage return left by
    // splitting at the line feed goes with trimmed().
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0)
      response.headers.append(
          {lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
  }
  // The answer to HEAD may name the length of a body that is not sent; waiting for it would never
  // end. A response without content-length is taken as having no body.
  const qsizetype length =
      headRequest ? 0 : response.header("content-length").value_or("0").toLongLong();
  if (data.size() < end + 4 + length) return std::nullopt;
  response.body = data.mid(end + 4, length);
  data.remove(0, end + 4 + length);
  return response;
}

// A client on a raw socket: writes exact bytes, reads whatever comes back. Loops are bounded.
class RawClient {
 public:
  // tls: connect with TLS; clientCertificate: present the test client's certificate;
  // source: the local address to connect from (any loopback address works).
  explicit RawClient(quint16 port, bool tls = false, bool clientCertificate = false,
                     const QHostAddress& source = QHostAddress()) {
    if (tls) {
      auto* socket = new QSslSocket();
      // The server's certificate is self-signed, so no check against known authorities could
      // succeed.
      socket->setPeerVerifyMode(QSslSocket::VerifyNone);
      if (clientCertificate) {
        socket->setLocalCertificate(QSslCertificate(clientTestIdentity().certificatePem));
        socket->setPrivateKey(QSslKey(clientTestIdentity().keyPem, QSsl::Rsa));
      }
      socket_.reset(socket);
      if (!source.isNull()) socket->bind(source);
      // Must come after socket_ is set and before connecting, so that a failed attempt sets
      // closed_ and ends the wait below.
      watch();
      QObject::connect(socket, &QSslSocket::sslErrors, socket,
                       [socket] { socket->ignoreSslErrors(); });
      socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
      // A TCP connection is not enough here: the wait lasts until the TLS handshake is done.
      connected_ =
          processEventsUntil([this, socket] { return socket->isEncrypted() || closed_; }) &&
          !closed_;
    } else {
      socket_ = std::make_unique<QTcpSocket>();
      if (!source.isNull()) socket_->bind(source);
      watch();
      socket_->connectToHost(QStringLiteral("127.0.0.1"), port);
      connected_ = processEventsUntil([this] {
                     return socket_->state() == QAbstractSocket::ConnectedState || closed_;
                   }) &&
                   !closed_;
    }
  }

  bool connected() const { return connected_; }
  QTcpSocket& socket() { return *socket_; }

  // Only queues the bytes; they go out as the event loop runs or on flush().
  void send(const QByteArray& bytes) { socket_->write(bytes); }

  // Waits for one whole response.
  std::optional<RawResponse> response(bool headRequest = false, int timeoutMs = 30000) {
    std::optional<RawResponse> result;
    processEventsUntil(
        [&] {
          // Tried before closed_ is looked at, so an answer that came just before the close is
          // still returned.
          result = takeResponse(received_, headRequest);
          return result.has_value() || closed_;
        },
        timeoutMs);
    if (!result) result = takeResponse(received_, headRequest);
    return result;
  }

  std::optional<RawResponse> request(const QByteArray& method, const QByteArray& target,
                                     const QByteArray& body = {},
                                     const QByteArray& extraHeaders = {}) {
    // extraHeaders must be whole lines, each with its own line end, since the next header or the
    // blank line follows directly.
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nhost: 127.0.0.1\r\n" + extraHeaders;
    // A POST without a body still says content-length: 0; other methods name a length only when
    // there is a body.
    if (!body.isEmpty() || method == "POST")
      out += "content-length: " + QByteArray::number(body.size()) + "\r\n";
    send(out + "\r\n" + body);
    return response(method == "HEAD");
  }

  // Waits until the server closed the connection.
  bool waitClosed(int timeoutMs = 30000) {
    // closed_ is set by signals only; the socket's state also shows a close that happened while
    // they were blocked.
    return processEventsUntil(
        [this] { return closed_ || socket_->state() == QAbstractSocket::UnconnectedState; },
        timeoutMs);
  }
  bool isClosed() const { return closed_; }
  // Takes what arrived while the socket's signals were blocked.
  void readNow() { received_ += socket_->readAll(); }
  // Holds only what response() has not yet taken.
  const QByteArray& received() const { return received_; }

 private:
  // The handlers keep a pointer to this client, so it must not be moved once built.
  void watch() {
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, socket_.get(),
                     [this] { received_ += socket_->readAll(); });
    QObject::connect(socket_.get(), &QTcpSocket::disconnected, socket_.get(),
                     [this] { closed_ = true; });
    // A refused connection reports an error but no disconnect; without this the constructor would
    // wait until its time ran out.
    QObject::connect(socket_.get(), &QTcpSocket::errorOccurred, socket_.get(),
                     [this] { closed_ = true; });
  }

  std::unique_ptr<QTcpSocket> socket_;
  QByteArray received_;
  bool connected_ = false;
  bool closed_ = false;
};

}  // namespace bryndle::test
