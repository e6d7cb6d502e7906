// The floor a peer we wait for must keep to: the measure itself on a clock of the test's, and
// the server's connections under it.
#include <gtest/gtest.h>

#include <array>

#include <QHostAddress>
#include <QSet>
#include <QSslSocket>
#include <QTimer>

#include "network/server/http_limits_fixture.h"
#include "provider/network/server/rate_floor.h"

namespace bryndle {
namespace {

using namespace bryndle::test;
using nlohmann::ordered_json;

// The floor of the real server: 10 s of grace, 1 KiB a second, pauses of up to 30 s.
constexpr RateFloor::Terms kTerms{
    .graceMs = 10'000, .bytesPerSecond = 1024, .longestPauseMs = 30'000};

// A peer that sends `bytes` at once and then every `everyMs` while we wait for it, on a clock of
// the test's: how long it lasts, up to `untilMs`.
qint64 lastsFor(qint64 bytes, qint64 everyMs, qint64 untilMs) {
  RateFloor floor(kTerms);
  floor.start(0, /*waiting=*/true);
  floor.received(bytes, 0);
  for (qint64 now = everyMs; now <= untilMs; now += everyMs) {
    if (floor.remainingMs(now) == 0) return now - everyMs + floor.remainingMs(now - everyMs);
    floor.received(bytes, now);
  }
  return untilMs;
}

TEST(RateFloorMeasure, KeepingToTheFloorLastsAndFallingBelowItDoesNot) {
  struct Case {
    const char* name;
    qint64 bytes;
    qint64 everyMs;
    qint64 lastsAtLeastMs;
    qint64 lastsAtMostMs;
  };
  constexpr qint64 kHour = 3'600'000;
  const Case cases[] = {
      {"silent", 0, 1000, 10'000, 10'000},
      {"a byte every 10 s", 1, 10'000, 10'000, 10'100},
      {"half the floor", 512, 1000, 19'000, 21'000},
      {"the floor itself", 1024, 1000, kHour, kHour},
      {"1 Mbit/s", 125'000, 1000, kHour, kHour},
      {"a 64 KiB burst every 29 s", 64 * 1024, 29'000, kHour, kHour},
      // Ahead of the floor, but a pause longer than the longest allowed.
      {"a 64 KiB burst every 31 s", 64 * 1024, 31'000, 30'000, 30'000},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const qint64 lasted = lastsFor(test.bytes, test.everyMs, kHour);
    EXPECT_GE(lasted, test.lastsAtLeastMs);
    EXPECT_LE(lasted, test.lastsAtMostMs);
  }
}

TEST(RateFloorMeasure, OnlyTimeWeWaitCounts) {
  RateFloor floor(kTerms);
  floor.start(0, /*waiting=*/false);
  // The handler is busy (a slow disk) for ten minutes: the peer keeps its grace.
  EXPECT_EQ(floor.remainingMs(600'000), 10'000);
  EXPECT_FALSE(floor.hasWaited());
  floor.setWaiting(true, 600'000);
  EXPECT_EQ(floor.remainingMs(604'000), 6'000);
  floor.received(100 * 1024, 604'000);
  floor.setWaiting(false, 604'000);
  // 100 KiB over the 4 s waited, not over the ten minutes and four seconds.
  EXPECT_EQ(floor.bytesPerSecond(900'000), 25 * 1024);
  EXPECT_EQ(floor.remainingMs(900'000), 30'000);
  floor.setWaiting(true, 900'000);
  EXPECT_EQ(floor.remainingMs(930'000), 0);
  // Bytes that come once the peer has run out do not bring it back.
  floor.received(1024 * 1024, 930'001);
  EXPECT_EQ(floor.remainingMs(930'001), 0);
}

TEST(RateFloorMeasure, AStartBeginsAnewAndAStopMeasuresNothing) {
  RateFloor floor(kTerms);
  floor.start(0, /*waiting=*/true);
  EXPECT_EQ(floor.remainingMs(10'000), 0);
  floor.start(10'000, /*waiting=*/true);
  EXPECT_EQ(floor.remainingMs(10'000), 10'000);
  EXPECT_EQ(floor.bytesPerSecond(10'000), 0);
  floor.stop();
  EXPECT_FALSE(floor.isWaiting());
  EXPECT_GT(floor.remainingMs(1'000'000), 0);
  // The grace never exceeds the longest pause.
  RateFloor shortPauses({.graceMs = 10'000, .bytesPerSecond = 1024, .longestPauseMs = 1'000});
  shortPauses.start(0, /*waiting=*/true);
  EXPECT_EQ(shortPauses.remainingMs(0), 1'000);
}

// The floor, short enough to see: half a second of grace, then 2,000 bytes a second; a peer
// that was ahead of it may pause up to the idle time, which is far longer than any wait here.
class RateFloorTest : public HttpLimitsTest {
 protected:
  HttpServerLimits limits() const override {
    HttpServerLimits limits = HttpLimitsTest::limits();
    limits.idleTimeoutMs = 20000;
    limits.rateGraceMs = 500;
    limits.minBytesPerSecond = 2000;
    return limits;
  }
};

TEST_P(RateFloorTest, PeersSlowerThanTheFloorLoseTheirConnection) {
  struct Case {
    const char* name;
    QByteArray head;  // sent at once
    QByteArray rest;  // sent `piece` bytes every `everyMs`
    qsizetype piece;
    int everyMs;
    bool cut;
  };
  const QByteArray chunkedRest = "3e8\r\n" + QByteArray(1000, 'c') + "\r\n0\r\n\r\n";
  const Case cases[] = {
      {"header at 20 bytes a second", "GET /json HTTP/1.1\r\n",
       "x-slow: " + QByteArray(1000, 's') + "\r\n\r\n", 2, 100, true},
      {"body at 100 bytes a second", "POST /stream HTTP/1.1\r\ncontent-length: 3000\r\n\r\n",
       QByteArray(3000, 'b'), 10, 100, true},
      {"chunked body at 100 bytes a second",
       "POST /stream HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n", chunkedRest, 10, 100, true},
      {"body at 10,000 bytes a second", "POST /stream HTTP/1.1\r\ncontent-length: 30000\r\n\r\n",
       QByteArray(30000, 'b'), 1000, 100, false},
      // Ahead of the floor, then quiet for four times the grace, three times over.
      {"body in bursts", "POST /stream HTTP/1.1\r\ncontent-length: 60000\r\n\r\n",
       QByteArray(60000, 'b'), 20000, 2000, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    observed_->streamSawBodyError = false;
    auto connection = client();
    connection->send(test.head);
    // Bounded: the slow cases would take 5 s or more to send it all, far less than the idle
    // time, which alone would never cut them before the end.
    for (qsizetype at = 0; at < test.rest.size() && !connection->isClosed(); at += test.piece) {
      connection->send(test.rest.mid(at, test.piece));
      if (at + test.piece < test.rest.size())
        processEventsUntil([] { return false; }, test.everyMs);
    }
    if (test.cut) {
      EXPECT_TRUE(connection->waitClosed(5000));
      EXPECT_TRUE(connection->received().isEmpty());
    } else {
      const auto response = connection->response();
      ASSERT_TRUE(response);
      EXPECT_EQ(response->status, 200);
      EXPECT_FALSE(observed_->streamSawBodyError);
    }
    connection.reset();
    EXPECT_TRUE(waitNoConnections());
  }
}

TEST_P(RateFloorTest, TimeTheHandlerDoesNotWaitIsNotThePeers) {
  auto connection = client();
  connection->send("POST /pause HTTP/1.1\r\ncontent-length: 2000\r\n\r\n" + QByteArray(1000, 'p'));
  ASSERT_TRUE(processEventsUntil([&] { return observed_->pauseStarted; }));
  // The handler reads nothing for many times the grace; the peer has nothing left to send
  // until it is asked again.
  processEventsUntil([] { return false; }, 2000);
  EXPECT_FALSE(connection->isClosed());
  observed_->release.resolve(200);
  drainEvents();
  connection->send(QByteArray(1000, 'p'));
  const auto response = connection->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(parse(response->body)["size"], 2000);
}

INSTANTIATE_TEST_SUITE_P(Transports, RateFloorTest,
                         ::testing::Values(Transport::plain, Transport::tls), transportName);

}  // namespace
}  // namespace bryndle
