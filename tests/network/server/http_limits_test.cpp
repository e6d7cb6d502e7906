/*
 * Checks how the server refuses, cuts off or outlives requests and connections that go wrong:
 * malformed or oversized input, bodies that stall, clients that vanish, too many connections, and
 * handshakes that never end. The tests write raw bytes and compare what returns with what the
 * fixture's handlers note in observed_. Client and server share a thread, so a wait has to turn
 * the event loop. The base fixture's idle and handshake deadlines are a minute long, and
 * subclasses shorten the one they wait for. Many tests end by waiting until the server holds no
 * connection, so one left behind fails them.
 */
#include <gtest/gtest.h>

#include <array>

#include <QHostAddress>
#include <QSet>
#include <QSslSocket>
#include <QTimer>

#include "network/server/http_limits_fixture.h"

namespace bryndle {
namespace {

using namespace bryndle::test;
using nlohmann::ordered_json;

// The idle deadline, short enough to wait for, long enough for a request to get in first.
class IdleLimitsTest : public HttpLimitsTest {
 protected:
  // Changes the idle time alone; the handshake keeps its long deadline, so a slow TLS setup is not
  // cut by that one.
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
  // The overflowing size is a 1 and sixteen hexadecimal zeros, which is 2 to the 64th, one more
  // than 64 bits can hold. A transfer coding other than plain chunked gets 501; chunked beside a
  // content-length gets 400, because the two framings contradict each other. The entry with binary
  // bytes states its length, 17, because it contains a zero byte that would end a C string.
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
    // The thirteen cases run as batches of 4, 4, 4 and 1. More at once than maxConnections would
    // be closed by the server instead of answered.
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
    // Only after all answers of the batch are read, so that the lingering times of its connections
    // overlap instead of adding up.
    for (auto& [test, connection] : batch) {
      SCOPED_TRACE(test->bytes.toStdString());
      EXPECT_TRUE(connection->waitClosed());
      // Nothing after the refusal, such as an answer to bytes taken for another request.
      EXPECT_TRUE(connection->received().isEmpty());
    }
    // The next batch needs all the places under the connection cap, so this one must have left
    // them.
    EXPECT_TRUE(waitNoConnections());
  }
  // The handlers whose body broke off saw it break.
  EXPECT_TRUE(observed_->streamSawBodyError);
  // Neither the broken requests for /json nor the one sent behind an unread transfer coding may
  // reach that handler.
  EXPECT_EQ(observed_->jsonAnswers, 0);
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(HttpLimitsTest, OversizedHeaderGets431) {
  auto connection = client();
  // The filler value alone is as long as the whole header may be, so with the request line and
  // field name it is past the cap.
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
  // An unfinished header is dropped without any answer.
  EXPECT_TRUE(connection->received().isEmpty());
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(IdleLimitsTest, IdleKeptAliveConnectionIsClosed) {
  auto connection = client();
  // A complete exchange first, so that the deadline is met between requests and not inside one.
  ASSERT_TRUE(connection->request("GET", "/empty"));
  EXPECT_TRUE(connection->waitClosed());
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(IdleLimitsTest, OwnedRequestIsNeverCutForIdleness) {
  auto connection = client();
  connection->send("POST /hold HTTP/1.1\r\ncontent-length: 0\r\n\r\n");
  // The request must have reached its handler before the time is measured; until then the idle
  // deadline still applies.
  ASSERT_TRUE(processEventsUntil([&] { return observed_->holdStarted; }));
  // Several idle periods pass while the handler waits for its answer.
  bool waited = false;
  // Three idle times, 3 seconds here.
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
  // The client goes on sending as if nothing had happened, so the refusal has to get through
  // against a body under way.
  feedBody(*announced, http_limits::kMaxJsonBodyBytes + 1);
  auto response = announced->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 413);
  EXPECT_EQ(parse(response->body)["message"], "Request body too large");

  // Chunked, so only the reading finds out.
  auto chunked = client();
  chunked->send("POST /echo HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n");
  // The size line is hexadecimal: 1 MiB is written as 100000.
  const QByteArray chunk =
      QByteArray::number(1024 * 1024, 16) + "\r\n" + QByteArray(1024 * 1024, 'y') + "\r\n";
  // The loop runs once more than the cap has whole MiB, so the total is past the cap whether or
  // not it is a multiple. No last chunk follows, so the 413 has to come from counting and not from
  // the body's end.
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
  // Too much body is left to read it all away, and its bytes must not be taken for a next request,
  // so the connection ends here.
  EXPECT_EQ(response->header("connection"), QByteArray("close"));
  EXPECT_TRUE(connection->waitClosed());
  EXPECT_TRUE(waitNoConnections());
}

TEST_P(HttpLimitsTest, EarlyRefusalOfASmallBodyKeepsTheConnection) {
  auto connection = client();
  const auto refused = connection->request("POST", "/refuse", QByteArray(100 * 1024, 'z'));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  // HTTP/1.1 keeps a connection open unless told otherwise, so the missing header means that it
  // stays.
  EXPECT_FALSE(refused->header("connection"));
  // This works only if the rest of the refused body, at most 100 KiB, was taken off the connection
  // first; otherwise it would be parsed as the start of this request.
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
  // The piece handed to the handler stays bounded however large the body is: this one has 8 MiB,
  // and no piece may exceed the chunk size by more than 16 KiB.
  EXPECT_LE(observed_->largestChunk, http_limits::kBodyChunkBytes + 16 * 1024);
}

TEST_P(HttpLimitsTest, ClientVanishingMidBodyEndsTheHandlerAndTheConnection) {
  {
    auto connection = client();
    connection->send("POST /stream HTTP/1.1\r\ncontent-length: 100000\r\n\r\n" +
                     QByteArray(1000, 'x'));
    // All the sent bytes must be with the handler before the client goes at the end of this block,
    // so that the handler is waiting for the other 99000 when the connection breaks.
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
  // Connections are taken in by the event loop, so the server must have counted all of them first;
  // otherwise the extra client could get a free place.
  ASSERT_TRUE(
      processEventsUntil([&] { return server_->connectionCount() == limits().maxConnections; }));
  auto extra = std::make_unique<RawClient>(server_->port(), GetParam() != Transport::plain);
  EXPECT_TRUE(extra->waitClosed());
  EXPECT_EQ(server_->connectionCount(), limits().maxConnections);
  // Once one leaves, a newcomer is served again.
  open.pop_back();
  // The departed client's handler is still unanswered, so its place becomes free because the
  // server notices the disconnect and not because the request ended.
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
  // Covers both kinds of connection, one owned by a handler and one without a request, and both
  // must be known to the server before it closes.
  ASSERT_TRUE(processEventsUntil(
      [&] { return observed_->holdStarted && server_->connectionCount() == 2; }));
  server_->close();
  EXPECT_FALSE(server_->isListening());
  EXPECT_TRUE(holding->waitClosed());
  EXPECT_TRUE(idle->waitClosed());
  EXPECT_TRUE(observed_->holdSawDisconnect);
  // Read without another wait for the server: no connection may be left by now.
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
  // The handler is suspended at this point. What it waits for lives in observed_, which outlasts
  // the server, so the resolve below wakes it when the server no longer exists.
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
    // The cases share one record, so the bytes of the case before are cleared.
    observed_->streamedBytes = 0;
    QByteArray body;
    qint64 total = 0;
    for (const qsizetype size : test.chunks) {
      // A chunk is its size in hexadecimal, a line end, the data and another line end. Sizes 1, 2
      // and 3 give "1", "2" and "3" lines with one, two and three letters, and a total of 6; 4096
      // is written as 1000.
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
  // The first body stops after 1000 of its 100000 bytes. The second delivers one whole chunk, 3e8
  // being 1000, and stops inside the size line of the next, so the deadline has to work there as
  // well.
  const std::array<QByteArray, 2> heads{
      QByteArray("POST /stream HTTP/1.1\r\ncontent-length: 100000\r\n\r\n") + QByteArray(1000, 'x'),
      QByteArray("POST /stream HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n3e8\r\n") +
          QByteArray(1000, 'x') + "\r\n10",
  };
  for (const QByteArray& head : heads) {
    // Cleared because the first body already set it, and the second must be seen to break by
    // itself.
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
  // 20 bytes of request line, 8 of field name, 200 of value and 4 of line ends make 232 bytes, or
  // 4640 ms at this pace, against an idle time of 1000 ms.
  const QByteArray header = "GET /json HTTP/1.1\r\nx-slow: " + QByteArray(200, 's') + "\r\n\r\n";
  // A byte every 20 ms would take over four seconds; the idle time is far shorter, and the
  // bytes that keep coming do not put it off.
  for (qsizetype at = 0; at < header.size() && !connection->isClosed(); ++at) {
    connection->send(header.mid(at, 1));
    // The condition is never met, so this is a pause of 20 ms in which the server keeps running.
    processEventsUntil([] { return false; }, 20);
  }
  EXPECT_TRUE(connection->waitClosed());
  EXPECT_TRUE(connection->received().isEmpty());
  EXPECT_TRUE(waitNoConnections());
}

using TlsLimitsTest = HttpLimitsTest;

// Short enough to wait for, while the idle time stays at a minute, so a silent client is dropped
// by the handshake deadline and not by the idle one.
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
    // The server gives up on bytes that are no handshake, long before its deadline of a minute.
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
  // With room for only 4 connections, clients that left but were still counted would soon shut out
  // the newcomer at the end of each pass.
  for (const Leave leave : {Leave::beforeHello, Leave::afterHello, Leave::afterGarbage}) {
    for (int i = 0; i < kRounds; ++i) {
      if (leave == Leave::afterHello) {
        // A real TLS socket, since only that produces a genuine hello.
        QSslSocket socket;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server_->port());
        ASSERT_TRUE(
            processEventsUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        drainEvents();  // the client's hello goes out
        // Drops the connection immediately, with no orderly TLS goodbye.
        socket.abort();
      } else {
        RawClient raw(server_->port());
        ASSERT_TRUE(raw.connected());
        if (leave == Leave::afterGarbage) raw.send("\x16\x03\x01\x02\x00\x01");
        // Lets the bytes leave before the socket is destroyed; if nothing was sent, it returns at
        // once.
        processEventsUntil([&] { return raw.socket().bytesToWrite() == 0; }, 1000);
      }
    }
    // The handshake deadline in this suite is a minute, so the server should let these connections
    // go because their clients left and not because time ran out.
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
  // Connected before the client exists, so its closing cannot be missed.
  QObject::connect(server_.get(), &HttpServer::connectionClosed, server_.get(), [&] { ++dropped; });
  RawClient silent(server_->port());
  ASSERT_TRUE(silent.connected());
  EXPECT_TRUE(silent.waitClosed());
  EXPECT_TRUE(waitNoConnections());
  // One connection must be reported as closed exactly once.
  EXPECT_EQ(dropped, 1);
}
// The suite's name is an alias of HttpLimitsTest, yet googletest registers suites by the name
// written in TEST_P. It is therefore a suite of its own that can leave out plain HTTP, which has
// no handshake.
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

// Also an alias with its own registration: without this line its test would not run, whatever is
// instantiated for HttpLimitsTest.
INSTANTIATE_TEST_SUITE_P(Transports, ChunkedBodyTest,
                         ::testing::Values(Transport::plain, Transport::tls,
                                           Transport::tlsWithClientCertificate),
                         transportName);

INSTANTIATE_TEST_SUITE_P(Transports, HttpLimitsTest,
                         ::testing::Values(Transport::plain, Transport::tls,
                                           Transport::tlsWithClientCertificate),
                         transportName);

}  // namespace
}  // namespace bryndle
