// The connection table: one address's share, and who makes room for a newcomer when it is full.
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
  // Their handlers are at work and read none of the bodies that wait (a slow disk, the user's
  // decision): the peers are not the ones who are slow.
  std::vector<std::unique_ptr<RawClient>> held;
  for (const char* source : {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3"}) {
    held.push_back(clientFrom(source));
    held.back()->send("POST /hold HTTP/1.1\r\ncontent-length: 100000\r\n\r\n" +
                      QByteArray(1000, 'x'));
  }
  ASSERT_TRUE(processEventsUntil([&] { return observed_->holds == 4; }));
  drainEvents();
  EXPECT_TRUE(isTurnedAway("127.0.0.9"));
  drainEvents();
  for (const auto& connection : held) EXPECT_FALSE(connection->isClosed());
  EXPECT_FALSE(observed_->holdSawDisconnect);
}

TEST_P(FullTableTest, SlowestBodyOfTheBusiestAddressGoesFirst) {
  // From one address an upload that came fast, then one that trickles; from another, one that
  // trickles; a request whose handler is at work.
  constexpr qint64 kFastSent = 600 * 1024;
  constexpr qint64 kFastSize = 2'000'000;
  auto fast = clientFrom("127.0.0.2");
  fast->send("POST /stream HTTP/1.1\r\ncontent-length: " + QByteArray::number(kFastSize) +
             "\r\n\r\n" + QByteArray(kFastSent, 'f'));
  ASSERT_TRUE(processEventsUntil([&] { return observed_->streamedBytes == kFastSent; }));
  auto slow = clientFrom("127.0.0.2");
  slow->send("POST /stream HTTP/1.1\r\ncontent-length: 100000\r\n\r\n" + QByteArray(10, 's'));
  auto other = clientFrom("127.0.0.3");
  other->send("POST /stream HTTP/1.1\r\ncontent-length: 100000\r\n\r\n" + QByteArray(10, 'o'));
  auto held = clientFrom("127.0.0.4");
  held->send("POST /hold HTTP/1.1\r\ncontent-length: 0\r\n\r\n");
  ASSERT_TRUE(processEventsUntil([&] {
    return observed_->holds == 1 && observed_->streamedBytes == kFastSent + 20 &&
           server_->connectionCount() == 4;
  }));
  drainEvents();

  // The slow one of the address that holds two goes, though it is the newer of them; the
  // newcomer's own request is then at work, and the table full again.
  auto newcomer = clientFrom("127.0.0.5");
  newcomer->send("POST /hold HTTP/1.1\r\ncontent-length: 0\r\n\r\n");
  EXPECT_TRUE(slow->waitClosed());
  ASSERT_TRUE(processEventsUntil([&] { return observed_->holds == 2; }));
  drainEvents();
  EXPECT_FALSE(fast->isClosed());
  EXPECT_FALSE(other->isClosed());
  // Then the other slow one, before the body that came fast.
  expectAnswered("127.0.0.6");
  EXPECT_TRUE(other->waitClosed());
  drainEvents();
  EXPECT_FALSE(fast->isClosed());
  EXPECT_FALSE(held->isClosed());
  EXPECT_FALSE(newcomer->isClosed());
  // The fast upload still completes.
  feedBody(*fast, kFastSize - kFastSent);
  const auto response = fast->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
}

// The default share of an address: a few addresses holding all they may, each connection a
// request its handler is at work on, leave most of the table to others.
class DefaultShareTest : public HttpLimitsTest {
 protected:
  HttpServerLimits limits() const override {
    HttpServerLimits limits = HttpLimitsTest::limits();
    limits.maxConnections = HttpServerLimits{}.maxConnections;
    limits.maxConnectionsPerAddress = HttpServerLimits{}.maxConnectionsPerAddress;
    return limits;
  }
};

TEST_P(DefaultShareTest, AHandfulOfAddressesCannotFillTheTable) {
  constexpr int kAddresses = 8;
  const int perAddress = limits().maxConnections / kAddresses;  // all of it, were there no share
  std::vector<std::unique_ptr<RawClient>> held;
  for (int address = 0; address < kAddresses; ++address) {
    const QHostAddress source(QStringLiteral("127.0.0.%1").arg(address + 2));
    for (int i = 0; i < perAddress; ++i) {
      held.push_back(std::make_unique<RawClient>(server_->port(), false, false, source));
      held.back()->send("POST /hold HTTP/1.1\r\ncontent-length: 0\r\n\r\n");
    }
  }
  drainEvents();
  processEventsUntil([] { return false; }, 500);
  EXPECT_LE(server_->connectionCount(), limits().maxConnections / 2);
  // A device that asks needs no connection of theirs.
  auto bystander = clientFrom("127.0.0.100");
  const auto response = bystander->request("GET", "/empty");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  drainEvents();
  int open = 0;
  for (const auto& connection : held) open += connection->isClosed() ? 0 : 1;
  EXPECT_LE(open, limits().maxConnections / 2);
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
      QTimer::singleShot(5, &context_, [this, source] { open(source); });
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
  // The context of the timers that make a connection again: they go with the connections.
  QObject context_;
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

INSTANTIATE_TEST_SUITE_P(Transports, FullTableTest,
                         ::testing::Values(Transport::plain, Transport::tls,
                                           Transport::tlsWithClientCertificate),
                         transportName);

INSTANTIATE_TEST_SUITE_P(Transports, ConnectionFloodTest,
                         ::testing::Values(Transport::plain, Transport::tls), transportName);

INSTANTIATE_TEST_SUITE_P(Transports, DefaultShareTest, ::testing::Values(Transport::plain),
                         transportName);

INSTANTIATE_TEST_SUITE_P(Transports, AddressShareTest,
                         ::testing::Values(Transport::plain, Transport::tls,
                                           Transport::tlsWithClientCertificate),
                         transportName);

}  // namespace
}  // namespace bryndle
