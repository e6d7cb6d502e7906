/*
 * Accepted sockets each get a Connection record; arriving bytes gather in its buffer, and each
 * complete request is cut out, recorded and handed to the handler, whose TestResponse goes back on
 * the same connection. All of this runs on Qt signals, so the event loop of the server's thread
 * must turn for anything to move. The records outlive their sockets, so counts, bytes and client
 * certificates can still be read at the end of a test.
 */
#pragma once

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "test_identity.h"

namespace bryndle::test {

struct ReceivedRequest {
  QByteArray method;
  QByteArray target;  // path and query as sent
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  int connection = 0;  // index of the connection that carried it

  // The first header of that name wins. A missing header and an empty one both give an empty
  // array.
  QByteArray header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
      if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
  }
};

struct TestResponse {
  int status = 200;
  QByteArray body = QByteArrayLiteral("{}");
  QList<std::pair<QByteArray, QByteArray>> headers = {};
  int delayMs = 0;
  bool never = false;     // hold the request open without answering
  bool close = false;     // end the connection right after the answer
  QByteArray after = {};  // stray bytes sent on the connection after the answer
};

// A small HTTP/1.1 server on 127.0.0.1, over TLS (asking clients for their certificate and
// taking any) or plain. It keeps connections alive and records what reaches it.
class TestHttpServer {
 public:
  using Handler = std::function<TestResponse(const ReceivedRequest&)>;

  // A null identity gives plain HTTP. The identity is read only during construction and need not
  // live longer.
  explicit TestHttpServer(const TestIdentity* identity) {
    if (identity) {
      auto* server = new QSslServer;
      QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
      ssl.setLocalCertificate(QSslCertificate(identity->certificatePem, QSsl::Pem));
      ssl.setPrivateKey(QSslKey(identity->privateKeyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey));
      // QueryPeer asks for a client certificate but lets the handshake go on without a valid one,
      // so tests can inspect whatever was presented.
      ssl.setPeerVerifyMode(QSslSocket::QueryPeer);
      server->setSslConfiguration(ssl);
      // Counts handshakes as they start, so one that fails is counted too, although no connection
      // follows from it.
      QObject::connect(server, &QSslServer::startedEncryptionHandshake, server,
                       [this](QSslSocket*) { ++handshakes_; });
      server_.reset(server);
    } else {
      server_ = std::make_unique<QTcpServer>();
    }
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(),
                     [this] { acceptPending(); });
    // Port 0 lets the system choose a free port, so test programs running side by side do not
    // collide. port() is meaningful only after this succeeds.
    if (!server_->listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("listen failed");
  }

  // abort() drops unsent data and does not wait for the client, so requests held open do not delay
  // the end of a test.
  ~TestHttpServer() {
    for (const auto& connection : connections_) {
      if (connection->socket) connection->socket->abort();
    }
  }

  void setHandler(Handler handler) { handler_ = std::move(handler); }
  // Stops reading request bytes, so that an upload stalls once the buffers are full.
  void setStallReading(bool stall) { stallReading_ = stall; }
  // The next request that comes is cut off: its connection ends once its head is in, with
  // no answer and before it is recorded.
  void cutOffNextRequest() { cutOffNext_ = true; }

  quint16 port() const { return server_->serverPort(); }
  QUrl url(const QString& path) const {
    const bool tls = dynamic_cast<QSslServer*>(server_.get()) != nullptr;
    QUrl url;
    url.setScheme(tls ? QStringLiteral("https") : QStringLiteral("http"));
    // Matches the IPv4 address listened on; "localhost" could resolve to ::1, where this server
    // does not listen.
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(path);
    return url;
  }

  const QList<ReceivedRequest>& requests() const { return requests_; }
  int handshakes() const { return handshakes_; }
  int connectionCount() const { return static_cast<int>(connections_.size()); }
  // Every byte of HTTP that reached the server, over all connections.
  qint64 bytesReceived() const {
    qint64 total = 0;
    for (const auto& connection : connections_) total += connection->received;
    return total;
  }
  // One entry per connection in the order of acceptance, with a null certificate for a plain
  // connection or a client that presented none.
  QList<QSslCertificate> clientCertificates() const {
    QList<QSslCertificate> certificates;
    for (const auto& connection : connections_) certificates.append(connection->peerCertificate);
    return certificates;
  }

 private:
  // Shared by the list and the socket's readyRead callback, so a growing list does not move it
  // during a read. The socket deletes itself after disconnecting, and the QPointer then turns
  // null.
  struct Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    qint64 received = 0;
    QSslCertificate peerCertificate;
    int index = 0;
  };

  void acceptPending() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      auto connection = std::make_shared<Connection>();
      connection->socket = socket;
      connection->index = static_cast<int>(connections_.size());
      if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
        connection->peerCertificate = ssl->peerCertificate();
      }
      // Without a limit Qt would keep pulling bytes into its own buffer and the sender would not
      // stall. The limit is set on acceptance, so stalling must be switched on before the client
      // connects.
      if (stallReading_) socket->setReadBufferSize(16 * 1024);
      connections_.append(connection);
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] {
        if (stallReading_) return;
        readFrom(*connection);
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      // Bytes that came before readyRead was connected raise no further signal, so a request that
      // is already complete would otherwise wait for more data.
      if (!stallReading_ && socket->bytesAvailable() > 0) readFrom(*connection);
    }
  }

  void readFrom(Connection& connection) {
    const QByteArray data = connection.socket->readAll();
    connection.received += data.size();
    connection.buffer += data;
    while (auto request = takeRequest(connection)) answer(connection, *request);
  }

  // Takes one request off the front of the buffer, or leaves the bytes there until more arrive and
  // parses the head again then. With the head ending at 40 and a Content-Length of 5, the body
  // starts at 44 and the buffer must hold 49 bytes; anything beyond stays for the next request.
  std::optional<ReceivedRequest> takeRequest(Connection& connection) {
    const qsizetype headerEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return std::nullopt;
    const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
    ReceivedRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.connection = connection.index;
    // Stays 0 without a Content-Length header, so such a request is complete with its head.
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon < 0) continue;
      const QByteArray name = lines[i].left(colon).trimmed();
      const QByteArray value = lines[i].mid(colon + 1).trimmed();
      request.headers.append({name, value});
      if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
    }
    // Comes before the body check, so an upload is cut off without waiting for its body. The
    // emptied buffer and the result of nothing also end the loop in readFrom.
    if (cutOffNext_) {
      cutOffNext_ = false;
      connection.buffer.clear();
      connection.socket->abort();
      return std::nullopt;
    }
    const qsizetype bodyStart = headerEnd + 4;
    if (connection.buffer.size() - bodyStart < length) return std::nullopt;
    request.body = connection.buffer.mid(bodyStart, length);
    connection.buffer.remove(0, bodyStart + length);
    requests_.append(request);
    return request;
  }

  void answer(Connection& connection, const ReceivedRequest& request) {
    const TestResponse response = handler_ ? handler_(request) : TestResponse{};
    if (response.never) return;
    QByteArray text = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    // Counts the body alone, so the bytes in after lie beyond the end of the answer for the
    // client.
    text += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    text += "Content-Type: application/json\r\n";
    for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
    text += "\r\n" + response.body + response.after;
    QPointer<QTcpSocket> socket = connection.socket;
    auto write = [socket, text, close = response.close] {
      if (!socket) return;
      socket->write(text);
      if (close) socket->disconnectFromHost();
    };
    if (response.delayMs > 0) {
      // The socket is the timer's context, so a delayed answer is dropped once its connection has
      // been deleted.
      QTimer::singleShot(response.delayMs, socket.data(), write);
    } else {
      write();
    }
  }

  std::unique_ptr<QTcpServer> server_;
  Handler handler_;
  bool stallReading_ = false;
  bool cutOffNext_ = false;
  int handshakes_ = 0;
  QList<std::shared_ptr<Connection>> connections_;
  QList<ReceivedRequest> requests_;
};

}  // namespace bryndle::test
