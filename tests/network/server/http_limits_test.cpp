#include <gtest/gtest.h>

#include <array>

#include <QHostAddress>
#include <QSet>
#include <QSslSocket>
#include <QTimer>

#include "network/server/http_server_fixture.h"

namespace bryndle {
namespace {

using namespace bryndle::test;
using nlohmann::ordered_json;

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

// The idle deadline, short enough to wait for, long enough for a request to get in first.
class IdleLimitsTest : public HttpLimitsTest {
 protected:
  HttpServerLimits limits() const override {
    HttpServerLimits limits = HttpLimitsTest::limits();
    limits.idleTimeoutMs = 1000;
    return limits;
  }
};

TEST_P(HttpLimitsTest, MalformedRequestsAreRefusedAndTheConnectionClosed) {
  struct Case {
    QByteArray bytes;
    int status;
  };
  // A chunk size of more than 64 bits.
  const QByteArray overflowingChunk = "1" + QByteArray(16, '0') + "\r\nx\r\n0\r\n\r\n";
  const Case cases[] = {
      {"NOT A REQUEST\r\n\r\n", 400},
      {"GET /json HTTP/9.9\r\n\r\n", 400},
      {"GET /json HTTP/1.1\r\nbad header line\r\n\r\n", 400},
      {QByteArray("\x16\x03\x01\x00\xff garbage\r\n\r\n", 17), 400},
      // A transfer coding that is not read here: never framed by the length beside it, nor
      // taken for no body, whichever field comes first.
      {"POST /echo HTTP/1.1\r\ntransfer-encoding: xchunked\r\ncontent-length: 5\r\n\r\nhello", 501},
      {"POST /echo HTTP/1.1\r\ncontent-length: 5\r\ntransfer-encoding: xchunked\r\n\r\nhello", 501},
      {"POST /echo HTTP/1.1\r\ntransfer-encoding: chunked, gzip\r\ncontent-length: 5\r\n\r\n", 501},
      {"POST /echo HTTP/1.1\r\ntransfer-encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       501},
      {"POST /echo HTTP/1.1\r\ntransfer-encoding: xchunked\r\n\r\nGET /json HTTP/1.1\r\n\r\n", 501},
      {"POST /echo HTTP/1.1\r\ncontent-length: 5\r\ntransfer-encoding: chunked\r\n\r\nhello", 400},
      // Broken chunk framing, found while the handler reads the body.
      {"POST /echo HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n" + overflowingChunk, 400},
      {"POST /stream HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n3\r\nabc\r\n" + overflowingChunk,
       400},
      {"POST /stream HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", 400},
  };
  // A few at a time, so that the server's lingering over TLS is waited for only once per batch.
  for (std::size_t first = 0; first < std::size(cases); first += limits().maxConnections) {
    std::vector<std::pair<const Case*, std::unique_ptr<RawClient>>> batch;
    for (std::size_t i = first; i < std::min(std::size(cases), first + limits().maxConnections);
         ++i) {
      batch.emplace_back(&cases[i], client());
      batch.back().second->send(cases[i].bytes);
    }
    for (auto& [test, connection] : batch) {
      SCOPED_TRACE(test->bytes.toStdString());
      const auto response = connection->response();
      ASSERT_TRUE(response);
      EXPECT_EQ(response->status, test->status);
      EXPECT_EQ(response->header("connection"), QByteArray("close"));
    }
    for (auto& [test, connection] : batch) {
      SCOPED_TRACE(test->bytes.toStdString());
      EXPECT_TRUE(connection->waitClosed());
      // Nothing after the refusal, such as an answer to bytes taken for another request.
      EXPECT_TRUE(connection->received().isEmpty());
    }
    EXPECT_TRUE(waitNoConnections());
  }
  // The handlers whose body broke off saw it break.
  EXPECT_TRUE(observed_->streamSawBodyError);
  EXPECT_EQ(observed_->jsonAnswers, 0);
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(HttpLimitsTest, OversizedHeaderGets431) {
  auto connection = client();
  connection->send("GET /json HTTP/1.1\r\nx-filler: " +
                   QByteArray(http_limits::kMaxHeaderBytes, 'a') + "\r\n\r\n");
  const auto response = connection->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 431);
  EXPECT_TRUE(connection->waitClosed());
}

TEST_P(IdleLimitsTest, HeaderWithoutEndIsCutWhenIdle) {
  auto connection = client();
  connection->send("GET /json HTTP/1.1\r\nhost: x\r\n");
  EXPECT_TRUE(connection->waitClosed());
  EXPECT_TRUE(connection->received().isEmpty());
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(IdleLimitsTest, IdleKeptAliveConnectionIsClosed) {
  auto connection = client();
  ASSERT_TRUE(connection->request("GET", "/empty"));
  EXPECT_TRUE(connection->waitClosed());
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(IdleLimitsTest, OwnedRequestIsNeverCutForIdleness) {
  auto connection = client();
  connection->send("POST /hold HTTP/1.1\r\ncontent-length: 0\r\n\r\n");
  ASSERT_TRUE(processEventsUntil([&] { return observed_->holdStarted; }));
  // Several idle periods pass while the handler waits for its answer.
  bool waited = false;
  QTimer::singleShot(limits().idleTimeoutMs * 3, [&] { waited = true; });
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
  announced->send("POST /echo HTTP/1.1\r\ncontent-length: " +
                  QByteArray::number(http_limits::kMaxJsonBodyBytes + 1) + "\r\n\r\n");
  feedBody(*announced, http_limits::kMaxJsonBodyBytes + 1);
  auto response = announced->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 413);
  EXPECT_EQ(parse(response->body)["message"], "Request body too large");

  // Chunked, so only the reading finds out.
  auto chunked = client();
  chunked->send("POST /echo HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n");
  const QByteArray chunk =
      QByteArray::number(1024 * 1024, 16) + "\r\n" + QByteArray(1024 * 1024, 'y') + "\r\n";
  for (int i = 0; i <= http_limits::kMaxJsonBodyBytes / (1024 * 1024); ++i) chunked->send(chunk);
  response = chunked->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 413);
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(HttpLimitsTest, EarlyRefusalOfALargeBodyReachesTheSender) {
  auto connection = client();
  const qint64 size = 64 * 1024 * 1024;
  connection->send("POST /refuse HTTP/1.1\r\ncontent-length: " + QByteArray::number(size) +
                   "\r\n\r\n");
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
  connection->send("POST /stream HTTP/1.1\r\ncontent-length: " + QByteArray::number(size) +
                   "\r\n\r\n");
  feedBody(*connection, size);
  const auto response = connection->response(false, 30000);
  ASSERT_TRUE(response);
  EXPECT_EQ(parse(response->body)["size"], size);
  EXPECT_LE(observed_->largestChunk, http_limits::kBodyChunkBytes + 16 * 1024);
}

TEST_P(HttpLimitsTest, ClientVanishingMidBodyEndsTheHandlerAndTheConnection) {
  {
    auto connection = client();
    connection->send("POST /stream HTTP/1.1\r\ncontent-length: 100000\r\n\r\n" +
                     QByteArray(1000, 'x'));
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
  ASSERT_TRUE(
      processEventsUntil([&] { return server_->connectionCount() == limits().maxConnections; }));
  auto extra = std::make_unique<RawClient>(server_->port(), GetParam() != Transport::plain);
  EXPECT_TRUE(extra->waitClosed());
  EXPECT_EQ(server_->connectionCount(), limits().maxConnections);
  // Once one leaves, a newcomer is served again.
  open.pop_back();
  ASSERT_TRUE(
      processEventsUntil([&] { return server_->connectionCount() < limits().maxConnections; }));
  auto later = client();
  const auto response = later->request("GET", "/empty");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
}

TEST_P(HttpLimitsTest, ClosingWithForceDropsOpenRequests) {
  auto holding = client();
  holding->send("POST /hold HTTP/1.1\r\ncontent-length: 0\r\n\r\n");
  auto idle = client();
  ASSERT_TRUE(processEventsUntil(
      [&] { return observed_->holdStarted && server_->connectionCount() == 2; }));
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

// Pieces trickle in between turns of the event loop, under the fixture's long deadlines.
using ChunkedBodyTest = HttpLimitsTest;

TEST_P(ChunkedBodyTest, ChunkedBodiesStreamWhateverTheirPiecesAre) {
  struct Case {
    std::vector<qsizetype> chunks;
    qsizetype piece;  // the client writes the encoded body this many bytes at a time
  };
  const std::array cases{
      Case{{1, 2, 3}, 1},                // every size line arrives a byte at a time
      Case{{4096, 7, 70000}, 5},         // lines and data cut anywhere
      Case{{300 * 1024, 1}, 64 * 1024},  // chunks larger than one read
      Case{{}, 2},                       // the last chunk only
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.piece);
    observed_->streamedBytes = 0;
    QByteArray body;
    qint64 total = 0;
    for (const qsizetype size : test.chunks) {
      body += QByteArray::number(size, 16) + "\r\n" + QByteArray(size, 'c') + "\r\n";
      total += size;
    }
    body += "0\r\n\r\n";
    auto connection = client();
    connection->send("POST /stream HTTP/1.1\r\nhost: x\r\ntransfer-encoding: chunked\r\n\r\n");
    trickle(*connection, body, test.piece);
    const auto response = connection->response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(parse(response->body)["size"], total);
    // The connection serves the next request.
    const auto next = connection->request("GET", "/empty");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
  }
}

TEST_P(IdleLimitsTest, BodyThatStopsArrivingIsDroppedAfterTheIdleTime) {
  const std::array<QByteArray, 2> heads{
      QByteArray("POST /stream HTTP/1.1\r\ncontent-length: 100000\r\n\r\n") + QByteArray(1000, 'x'),
      QByteArray("POST /stream HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n3e8\r\n") +
          QByteArray(1000, 'x') + "\r\n10",
  };
  for (const QByteArray& head : heads) {
    observed_->streamSawBodyError = false;
    auto connection = client();
    connection->send(head);
    EXPECT_TRUE(connection->waitClosed());
    EXPECT_TRUE(processEventsUntil([&] { return observed_->streamSawBodyError; }));
    EXPECT_TRUE(waitNoConnections());
  }
}

TEST_P(IdleLimitsTest, HeaderSentAByteAtATimeIsCutAtTheIdleTime) {
  auto connection = client();
  const QByteArray header = "GET /json HTTP/1.1\r\nx-slow: " + QByteArray(200, 's') + "\r\n\r\n";
  // A byte every 20 ms would take over four seconds; the idle time is far shorter, and the
  // bytes that keep coming do not put it off.
  for (qsizetype at = 0; at < header.size() && !connection->isClosed(); ++at) {
    connection->send(header.mid(at, 1));
    processEventsUntil([] { return false; }, 20);
  }
  EXPECT_TRUE(connection->waitClosed());
  EXPECT_TRUE(connection->received().isEmpty());
  EXPECT_TRUE(waitNoConnections());
}

class AddressShareTest : public HttpLimitsTest {
 protected:
  HttpServerLimits limits() const override {
    HttpServerLimits limits = HttpLimitsTest::limits();
    limits.maxConnectionsPerAddress = 3;
    return limits;
  }
};

TEST_P(AddressShareTest, OneAddressGetsOnlyItsShareOfTheConnections) {
  std::vector<std::unique_ptr<RawClient>> open;
  for (int i = 0; i < limits().maxConnectionsPerAddress; ++i) {
    open.push_back(clientFrom("127.0.0.1"));
    open.back()->send("POST /hold HTTP/1.1\r\ncontent-length: 0\r\n\r\n");
  }
  ASSERT_TRUE(processEventsUntil(
      [&] { return server_->connectionCount() == limits().maxConnectionsPerAddress; }));
  // One more from the same address is closed; another address is served.
  RawClient extra(server_->port(), GetParam() != Transport::plain, false,
                  QHostAddress(QStringLiteral("127.0.0.1")));
  EXPECT_TRUE(extra.waitClosed());
  auto bystander = clientFrom("127.0.0.2");
  const auto response = bystander->request("GET", "/empty");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  // The share comes back as its connections end.
  open.clear();
  ASSERT_TRUE(processEventsUntil([&] { return server_->connectionCount() <= 1; }));
  auto again = clientFrom("127.0.0.1");
  const auto later = again->request("GET", "/empty");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->status, 200);
}

// The table of four connections filled from loopback addresses of their own (every 127.0.0.x
// is loopback); "silent" connections finish their handshake, send one byte and wait.
class FullTableTest : public HttpLimitsTest {
 protected:
  std::unique_ptr<RawClient> silentFrom(const char* source) {
    auto connection = clientFrom(source);
    connection->send("G");
    return connection;
  }

  // A connection from `source` that the server closes at once.
  bool isTurnedAway(const char* source) {
    RawClient extra(server_->port(), GetParam() != Transport::plain, false,
                    QHostAddress(QString::fromLatin1(source)));
    return extra.waitClosed() && extra.received().isEmpty();
  }

  void expectAnswered(const char* source) {
    auto connection = clientFrom(source);
    const auto response = connection->request("GET", "/empty");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
  }
};

TEST_P(FullTableTest, NewcomerTakesThePlaceOfAConnectionThatDoesNothing) {
  // An upload under way, a client that had its answer, and two that never asked.
  auto upload = clientFrom("127.0.0.2");
  upload->send("POST /stream HTTP/1.1\r\ncontent-length: 100000\r\n\r\n" + QByteArray(1000, 'x'));
  ASSERT_TRUE(processEventsUntil([&] { return observed_->streamedBytes == 1000; }));
  auto answered = clientFrom("127.0.0.3");
  ASSERT_TRUE(answered->request("GET", "/empty"));
  auto silentFirst = silentFrom("127.0.0.4");
  auto silentSecond = silentFrom("127.0.0.4");
  ASSERT_TRUE(processEventsUntil([&] { return server_->connectionCount() == 4; }));

  // One that never asked goes: the oldest of the address that holds the most.
  auto newcomer = clientFrom("127.0.0.5");
  auto response = newcomer->request("GET", "/empty");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(silentFirst->waitClosed());
  drainEvents();
  EXPECT_FALSE(silentSecond->isClosed());
  EXPECT_FALSE(answered->isClosed());

  // Those that never asked go before those idle after an answer.
  auto second = clientFrom("127.0.0.6");
  ASSERT_TRUE(second->request("GET", "/empty"));
  EXPECT_TRUE(silentSecond->waitClosed());
  drainEvents();
  EXPECT_FALSE(answered->isClosed());
  EXPECT_FALSE(newcomer->isClosed());

  // Then the one idle the longest; the upload under way is never the one.
  auto third = clientFrom("127.0.0.7");
  ASSERT_TRUE(third->request("GET", "/empty"));
  EXPECT_TRUE(answered->waitClosed());
  drainEvents();
  EXPECT_FALSE(upload->isClosed());
  EXPECT_FALSE(newcomer->isClosed());
  feedBody(*upload, 99000);
  response = upload->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(parse(response->body)["size"], 100000);
  EXPECT_FALSE(observed_->streamSawBodyError);
}

TEST_P(FullTableTest, AddressesThatHoldTheirShareDoNotTakeEachOthersPlaces) {
  std::vector<std::unique_ptr<RawClient>> silent;
  for (const char* source : {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3"})
    silent.push_back(silentFrom(source));
  ASSERT_TRUE(processEventsUntil([&] { return server_->connectionCount() == 4; }));
  // Another from an address that holds as many as any other is turned away...
  EXPECT_TRUE(isTurnedAway("127.0.0.2"));
  EXPECT_TRUE(isTurnedAway("127.0.0.3"));
  drainEvents();
  for (const auto& connection : silent) EXPECT_FALSE(connection->isClosed());
  // ...one from an address that holds none is answered, in the place of the oldest...
  auto newcomer = clientFrom("127.0.0.9");
  const auto response = newcomer->request("GET", "/empty");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(silent[0]->waitClosed());
  // ...and the address that lost one does not take one back from the other.
  EXPECT_TRUE(isTurnedAway("127.0.0.2"));
  drainEvents();
  for (std::size_t i = 1; i < silent.size(); ++i) EXPECT_FALSE(silent[i]->isClosed());
  EXPECT_FALSE(newcomer->isClosed());
}

TEST_P(FullTableTest, RequestsBeingHandledAreNeverClosedForANewcomer) {
  std::vector<std::unique_ptr<RawClient>> uploads;
  for (const char* source : {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3"}) {
    uploads.push_back(clientFrom(source));
    uploads.back()->send("POST /stream HTTP/1.1\r\ncontent-length: 100000\r\n\r\n" +
                         QByteArray(1000, 'x'));
  }
  ASSERT_TRUE(processEventsUntil([&] { return observed_->streamedBytes == 4000; }));
  EXPECT_TRUE(isTurnedAway("127.0.0.9"));
  drainEvents();
  for (const auto& connection : uploads) EXPECT_FALSE(connection->isClosed());
  EXPECT_FALSE(observed_->streamSawBodyError);
}

// Connections from a few addresses that finish their handshake, send one byte and wait; each
// one the server closes is made again a moment later, as an attacker's would be. The number of
// connections made is bounded.
class HeldConnections {
 public:
  HeldConnections(quint16 port, bool tls, const std::vector<const char*>& sources, int perSource)
      : port_(port), tls_(tls) {
    for (const char* source : sources) {
      for (int i = 0; i < perSource; ++i) open(QHostAddress(QString::fromLatin1(source)));
    }
  }
  ~HeldConnections() {
    stopped_ = true;
    for (QTcpSocket* socket : std::exchange(sockets_, {})) {
      socket->disconnect();
      socket->abort();
      delete socket;
    }
  }
  HeldConnections(const HeldConnections&) = delete;
  HeldConnections& operator=(const HeldConnections&) = delete;

  int held() const { return held_; }

 private:
  static constexpr int kMaxAttempts = 20000;

  void open(const QHostAddress& source) {
    if (stopped_ || attempts_ >= kMaxAttempts) return;
    ++attempts_;
    QTcpSocket* socket = tls_ ? new QSslSocket() : new QTcpSocket();
    sockets_.insert(socket);
    auto holding = std::make_shared<bool>(false);
    const auto hold = [this, socket, holding] {
      *holding = true;
      ++held_;
      socket->write("G");
    };
    const auto dropped = [this, socket, source, holding] {
      if (!sockets_.remove(socket)) return;
      if (*holding) --held_;
      socket->disconnect();
      socket->deleteLater();
      QTimer::singleShot(5, [this, source] { open(source); });
    };
    QObject::connect(socket, &QTcpSocket::disconnected, socket, dropped);
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, dropped);
    socket->bind(source);
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
      tls->setPeerVerifyMode(QSslSocket::VerifyNone);
      QObject::connect(tls, &QSslSocket::sslErrors, tls, [tls] { tls->ignoreSslErrors(); });
      QObject::connect(tls, &QSslSocket::encrypted, tls, hold);
      tls->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port_);
    } else {
      QObject::connect(socket, &QTcpSocket::connected, socket, hold);
      socket->connectToHost(QStringLiteral("127.0.0.1"), port_);
    }
  }

  quint16 port_;
  bool tls_;
  QSet<QTcpSocket*> sockets_;
  int held_ = 0;
  int attempts_ = 0;
  bool stopped_ = false;
};

class ConnectionFloodTest : public FullTableTest {
 protected:
  HttpServerLimits limits() const override {
    HttpServerLimits limits = FullTableTest::limits();
    limits.maxConnections = 16;
    limits.maxConnectionsPerAddress = 8;
    return limits;
  }
};

TEST_P(ConnectionFloodTest, DeviceThatAsksIsAnsweredWhileAFewAddressesHoldEveryConnection) {
  // Six connections from each of four addresses, for sixteen places.
  HeldConnections flood(server_->port(), GetParam() != Transport::plain,
                        {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, 6);
  ASSERT_TRUE(processEventsUntil([&] {
    return server_->connectionCount() == limits().maxConnections &&
           flood.held() == limits().maxConnections;
  }));
  int closed = 0;
  QObject::connect(server_.get(), &HttpServer::connectionClosed, server_.get(), [&] { ++closed; });
  constexpr int kRequests = 5;
  for (int i = 0; i < kRequests; ++i) {
    SCOPED_TRACE(i);
    expectAnswered("127.0.0.9");
  }
  // Each answer cost one held connection and gave its place back; beyond the few it took to
  // share the places out evenly, the addresses did not take places from each other in turn.
  EXPECT_LE(closed, 2 * kRequests + limits().maxConnections);
  EXPECT_LE(server_->connectionCount(), limits().maxConnections);
}

using TlsLimitsTest = HttpLimitsTest;

class HandshakeDeadlineTest : public HttpLimitsTest {
 protected:
  HttpServerLimits limits() const override {
    HttpServerLimits limits = HttpLimitsTest::limits();
    limits.handshakeTimeoutMs = 300;
    return limits;
  }
};

TEST_P(TlsLimitsTest, FailedHandshakeLeavesTheServerServing) {
  {
    RawClient plainOnTls(server_->port());  // speaks plain HTTP to the TLS port
    ASSERT_TRUE(plainOnTls.connected());
    plainOnTls.send("GET /json HTTP/1.1\r\nhost: x\r\n\r\n");
    EXPECT_TRUE(plainOnTls.waitClosed());
  }
  {
    RawClient silent(server_->port());  // never starts a handshake and leaves
    ASSERT_TRUE(silent.connected());
  }
  auto connection = client();
  const auto response = connection->request("GET", "/empty");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
}

TEST_P(TlsLimitsTest, ClientsThatLeaveInTheirHandshakeAreForgottenAtOnce) {
  enum class Leave { beforeHello, afterHello, afterGarbage };
  // Far more than any queue of pending connections would hold.
  constexpr int kRounds = 40;
  for (const Leave leave : {Leave::beforeHello, Leave::afterHello, Leave::afterGarbage}) {
    for (int i = 0; i < kRounds; ++i) {
      if (leave == Leave::afterHello) {
        QSslSocket socket;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server_->port());
        ASSERT_TRUE(
            processEventsUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        drainEvents();  // the client's hello goes out
        socket.abort();
      } else {
        RawClient raw(server_->port());
        ASSERT_TRUE(raw.connected());
        if (leave == Leave::afterGarbage) raw.send("\x16\x03\x01\x02\x00\x01");
        processEventsUntil([&] { return raw.socket().bytesToWrite() == 0; }, 1000);
      }
    }
    EXPECT_TRUE(waitNoConnections());
    auto connection = client();
    const auto response = connection->request("GET", "/empty");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
  }
}

TEST_P(HandshakeDeadlineTest, HandshakeThatNeverEndsIsDroppedAtItsDeadline) {
  // Counted rather than looked at: the deadline may well have passed before a look.
  int dropped = 0;
  QObject::connect(server_.get(), &HttpServer::connectionClosed, server_.get(), [&] { ++dropped; });
  RawClient silent(server_->port());
  ASSERT_TRUE(silent.connected());
  EXPECT_TRUE(silent.waitClosed());
  EXPECT_TRUE(waitNoConnections());
  EXPECT_EQ(dropped, 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, TlsLimitsTest,
                         ::testing::Values(Transport::tls, Transport::tlsWithClientCertificate),
                         transportName);

INSTANTIATE_TEST_SUITE_P(Transports, HandshakeDeadlineTest,
                         ::testing::Values(Transport::tls, Transport::tlsWithClientCertificate),
                         transportName);

INSTANTIATE_TEST_SUITE_P(Transports, IdleLimitsTest,
                         ::testing::Values(Transport::plain, Transport::tls,
                                           Transport::tlsWithClientCertificate),
                         transportName);

INSTANTIATE_TEST_SUITE_P(Transports, ChunkedBodyTest,
                         ::testing::Values(Transport::plain, Transport::tls,
                                           Transport::tlsWithClientCertificate),
                         transportName);

INSTANTIATE_TEST_SUITE_P(Transports, FullTableTest,
                         ::testing::Values(Transport::plain, Transport::tls,
                                           Transport::tlsWithClientCertificate),
                         transportName);

INSTANTIATE_TEST_SUITE_P(Transports, ConnectionFloodTest,
                         ::testing::Values(Transport::plain, Transport::tls), transportName);

INSTANTIATE_TEST_SUITE_P(Transports, AddressShareTest,
                         ::testing::Values(Transport::plain, Transport::tls,
                                           Transport::tlsWithClientCertificate),
                         transportName);

INSTANTIATE_TEST_SUITE_P(Transports, HttpLimitsTest,
                         ::testing::Values(Transport::plain, Transport::tls,
                                           Transport::tlsWithClientCertificate),
                         transportName);

}  // namespace
}  // namespace bryndle
