#pragma once

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpSocket>

#include <functional>
#include <memory>

#include "network/server/http_server_fixture.h"

namespace bryndle::test {

// Client and server share one thread here, and on a busy machine a turn of its event loop can
// take a long time: a deadline that a test does not wait for is far away, so that it never cuts
// a connection that the test is still setting up. The tests of a deadline shorten it below.
class HttpLimitsTest : public HttpServerFixture {
 protected:
  HttpServerLimits limits() const override {
    HttpServerLimits limits;
    limits.idleTimeoutMs = 60000;
    limits.lingerTimeoutMs = 3000;
    limits.maxConnections = 4;
    limits.maxConnectionsPerAddress = 4;
    limits.handshakeTimeoutMs = 60000;
    limits.rateGraceMs = 60000;
    return limits;
  }

  std::unique_ptr<RawClient> clientFrom(const char* source) {
    auto client = std::make_unique<RawClient>(server_->port(), GetParam() != Transport::plain,
                                              GetParam() == Transport::tlsWithClientCertificate,
                                              QHostAddress(QString::fromLatin1(source)));
    EXPECT_TRUE(client->connected());
    return client;
  }

  // Sends `bytes` in pieces of `piece` bytes, letting the server read between them.
  static void trickle(RawClient& connection, const QByteArray& bytes, qsizetype piece) {
    for (qsizetype at = 0; at < bytes.size() && !connection.isClosed(); at += piece) {
      connection.send(bytes.mid(at, piece));
      drainEvents();
    }
  }

  // Writes `total` bytes of body in pieces, from the event loop, as long as the socket is open.
  static void feedBody(RawClient& connection, qint64 total) {
    auto* socket = &connection.socket();
    auto sent = std::make_shared<qint64>(0);
    auto pump = std::make_shared<std::function<void()>>();
    *pump = [socket, sent, total, weak = std::weak_ptr<std::function<void()>>(pump)] {
      while (*sent < total && socket->state() == QAbstractSocket::ConnectedState &&
             socket->bytesToWrite() < 1024 * 1024) {
        const qint64 piece = std::min<qint64>(64 * 1024, total - *sent);
        socket->write(QByteArray(piece, 'x'));
        *sent += piece;
      }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [pump] { (*pump)(); });
    (*pump)();
  }
};

}  // namespace bryndle::test
