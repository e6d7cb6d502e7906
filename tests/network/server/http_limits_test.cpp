#include <gtest/gtest.h>

#include <QTimer>

#include "network/server/http_server_fixture.h"

namespace bryndle {
namespace {

using namespace bryndle::test;
using nlohmann::ordered_json;

class HttpLimitsTest : public HttpServerFixture {
 protected:
  HttpServerLimits limits() const override {
    HttpServerLimits limits;
    limits.idleTimeoutMs = 300;
    limits.lingerTimeoutMs = 3000;
    limits.maxConnections = 4;
    return limits;
  }

  // Writes `total` bytes of body in pieces, from the event loop, as long as the socket is open.
  static void feedBody(RawClient& connection, qint64 total) {
    auto* socket = &connection.socket();
    auto sent = std::make_shared<qint64>(0);
    auto pump = std::make_shared<std::function<void()>>();
    *pump = [socket, sent, total, weak = std::weak_ptr<std::function<void()>>(pump)] {
      while (*sent < total && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 1024 * 1024) {
        const qint64 piece = std::min<qint64>(64 * 1024, total - *sent);
        socket->write(QByteArray(piece, 'x'));
        *sent += piece;
      }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [pump] { (*pump)(); });
    (*pump)();
  }
};

TEST_P(HttpLimitsTest, MalformedRequestLineGets400AndAClosedConnection) {
  for (const QByteArray& garbage : {QByteArray("NOT A REQUEST\r\n\r\n"), QByteArray("GET /json HTTP/9.9\r\n\r\n"),
                                    QByteArray("GET /json HTTP/1.1\r\nbad header line\r\n\r\n"),
                                    QByteArray("\x16\x03\x01\x00\xff garbage\r\n\r\n", 17)}) {
    auto connection = client();
    connection->send(garbage);
    const auto response = connection->response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 400);
    EXPECT_TRUE(connection->waitClosed());
  }
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(HttpLimitsTest, OversizedHeaderGets431) {
  auto connection = client();
  connection->send("GET /json HTTP/1.1\r\nx-filler: " + QByteArray(http_limits::kMaxHeaderBytes, 'a') + "\r\n\r\n");
  const auto response = connection->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 431);
  EXPECT_TRUE(connection->waitClosed());
}

TEST_P(HttpLimitsTest, HeaderWithoutEndIsCutWhenIdle) {
  auto connection = client();
  connection->send("GET /json HTTP/1.1\r\nhost: x\r\n");
  EXPECT_TRUE(connection->waitClosed());
  EXPECT_TRUE(connection->received().isEmpty());
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(HttpLimitsTest, IdleKeptAliveConnectionIsClosed) {
  auto connection = client();
  ASSERT_TRUE(connection->request("GET", "/empty"));
  EXPECT_TRUE(connection->waitClosed());
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(HttpLimitsTest, OwnedRequestIsNeverCutForIdleness) {
  auto connection = client();
  connection->send("POST /hold HTTP/1.1\r\ncontent-length: 0\r\n\r\n");
  // Several idle periods pass while the handler waits for its answer.
  bool waited = false;
  QTimer::singleShot(limits().idleTimeoutMs * 4, [&] { waited = true; });
  ASSERT_TRUE(processEventsUntil([&] { return waited; }));
  EXPECT_FALSE(connection->isClosed());
  observed_->release.resolve(200);
  const auto response = connection->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, QByteArray("{}"));
}

TEST_P(HttpLimitsTest, JsonBodyOverTheCapGets413) {
  // Announced too large: refused before any of it is read.
  auto announced = client();
  announced->send("POST /echo HTTP/1.1\r\ncontent-length: " + QByteArray::number(http_limits::kMaxJsonBodyBytes + 1) +
                  "\r\n\r\n");
  feedBody(*announced, http_limits::kMaxJsonBodyBytes + 1);
  auto response = announced->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 413);
  EXPECT_EQ(parse(response->body)["message"], "Request body too large");

  // Chunked, so only the reading finds out.
  auto chunked = client();
  chunked->send("POST /echo HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n");
  const QByteArray chunk = QByteArray::number(1024 * 1024, 16) + "\r\n" + QByteArray(1024 * 1024, 'y') + "\r\n";
  for (int i = 0; i <= http_limits::kMaxJsonBodyBytes / (1024 * 1024); ++i) chunked->send(chunk);
  response = chunked->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 413);
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(HttpLimitsTest, EarlyRefusalOfALargeBodyReachesTheSender) {
  auto connection = client();
  const qint64 size = 64 * 1024 * 1024;
  connection->send("POST /refuse HTTP/1.1\r\ncontent-length: " + QByteArray::number(size) + "\r\n\r\n");
  feedBody(*connection, size);
  const auto response = connection->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 403);
  EXPECT_EQ(parse(response->body)["message"], "Refused early");
  EXPECT_EQ(response->header("connection"), QByteArray("close"));
  EXPECT_TRUE(connection->waitClosed());
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(HttpLimitsTest, EarlyRefusalOfASmallBodyKeepsTheConnection) {
  auto connection = client();
  const auto refused = connection->request("POST", "/refuse", QByteArray(100 * 1024, 'z'));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_FALSE(refused->header("connection"));
  const auto next = connection->request("GET", "/empty");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
}

TEST_P(HttpLimitsTest, StreamsALargeBodyInBoundedChunks) {
  auto connection = client();
  const qint64 size = 8 * 1024 * 1024;
  connection->send("POST /stream HTTP/1.1\r\ncontent-length: " + QByteArray::number(size) + "\r\n\r\n");
  feedBody(*connection, size);
  const auto response = connection->response(false, 30000);
  ASSERT_TRUE(response);
  EXPECT_EQ(parse(response->body)["size"], size);
  EXPECT_LE(observed_->largestChunk, http_limits::kBodyChunkBytes + 16 * 1024);
}

TEST_P(HttpLimitsTest, ClientVanishingMidBodyEndsTheHandlerAndTheConnection) {
  {
    auto connection = client();
    connection->send("POST /stream HTTP/1.1\r\ncontent-length: 100000\r\n\r\n" + QByteArray(1000, 'x'));
    ASSERT_TRUE(processEventsUntil([&] { return observed_->streamedBytes == 1000; }));
  }
  EXPECT_TRUE(processEventsUntil([&] { return observed_->streamSawBodyError; }));
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(HttpLimitsTest, ConnectionsBeyondTheCapAreClosed) {
  std::vector<std::unique_ptr<RawClient>> open;
  // Held requests: owned connections are not cut for idleness while the test runs.
  for (int i = 0; i < limits().maxConnections; ++i) {
    open.push_back(client());
    open.back()->send("POST /hold HTTP/1.1\r\ncontent-length: 0\r\n\r\n");
  }
  ASSERT_TRUE(processEventsUntil([&] { return server_->connectionCount() == limits().maxConnections; }));
  auto extra = std::make_unique<RawClient>(server_->port(), GetParam() != Transport::plain);
  EXPECT_TRUE(extra->waitClosed());
  EXPECT_EQ(server_->connectionCount(), limits().maxConnections);
  // Once one leaves, a newcomer is served again.
  open.pop_back();
  ASSERT_TRUE(processEventsUntil([&] { return server_->connectionCount() < limits().maxConnections; }));
  auto later = client();
  const auto response = later->request("GET", "/empty");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
}

TEST_P(HttpLimitsTest, ClosingWithForceDropsOpenRequests) {
  auto holding = client();
  holding->send("POST /hold HTTP/1.1\r\ncontent-length: 0\r\n\r\n");
  auto idle = client();
  ASSERT_TRUE(processEventsUntil([&] { return observed_->holdStarted && server_->connectionCount() == 2; }));
  server_->close();
  EXPECT_FALSE(server_->isListening());
  EXPECT_TRUE(holding->waitClosed());
  EXPECT_TRUE(idle->waitClosed());
  EXPECT_TRUE(observed_->holdSawDisconnect);
  EXPECT_EQ(server_->connectionCount(), 0);
  // The handler answers after its connection is gone: nothing happens, nothing breaks.
  observed_->release.resolve(200);
  drainEvents();
  EXPECT_TRUE(holding->received().isEmpty());
}

TEST_P(HttpLimitsTest, DestroyingTheServerWhileAHandlerWaitsIsSafe) {
  auto holding = client();
  holding->send("POST /hold HTTP/1.1\r\ncontent-length: 0\r\n\r\n");
  ASSERT_TRUE(processEventsUntil([&] { return observed_->holdStarted; }));
  server_.reset();
  EXPECT_TRUE(holding->waitClosed());
  observed_->release.resolve(200);
  drainEvents();
  EXPECT_TRUE(observed_->holdSawDisconnect);
}

using TlsLimitsTest = HttpLimitsTest;

TEST_P(TlsLimitsTest, FailedHandshakeLeavesTheServerServing) {
  {
    RawClient plainOnTls(server_->port());  // speaks plain HTTP to the TLS port
    ASSERT_TRUE(plainOnTls.connected());
    plainOnTls.send("GET /json HTTP/1.1\r\nhost: x\r\n\r\n");
    EXPECT_TRUE(plainOnTls.waitClosed());
  }
  {
    RawClient silent(server_->port());  // never starts a handshake: left to the handshake time-out
    ASSERT_TRUE(silent.connected());
  }
  auto connection = client();
  const auto response = connection->request("GET", "/empty");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
}

INSTANTIATE_TEST_SUITE_P(Transports, TlsLimitsTest,
                         ::testing::Values(Transport::tls, Transport::tlsWithClientCertificate), transportName);

INSTANTIATE_TEST_SUITE_P(Transports, HttpLimitsTest,
                         ::testing::Values(Transport::plain, Transport::tls, Transport::tlsWithClientCertificate),
                         transportName);

}  // namespace
}  // namespace bryndle
