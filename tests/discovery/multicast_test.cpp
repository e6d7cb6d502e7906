/*
 * Drives a multicast discovery service over real UDP sockets on the loopback interface and checks
 * what it sends, lists and answers. The fixture gives the service a state whose port is also that
 * of an HTTP peer server, so an announcement sent to the group can be followed from the datagram
 * to the register request it causes. Tests start the listener, send datagrams through a raw group
 * socket and turn the event loop until the collected devices or the recorded requests show the
 * effect. State changes and a replaced service come before the listener starts, except where a
 * change during the run is the point. Where nothing should happen, a later sentinel datagram or a
 * drained event loop marks the moment to look.
 */
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <memory>
#include <vector>

#include "common/isolate/isolate_container.h"
#include "common/model/dto/multicast_dto.h"
#include "common/model/dto/register_dto.h"
#include "common/task/multicast_service.h"
#include "common/util/logger.h"
#include "discovery_test_support.h"

namespace bryndle {
namespace {

using test::collectStream;
using test::PeerServer;
using test::processEventsUntil;

// Has to be the group the service itself joins, otherwise neither side hears the other and the
// waits run out.
const QHostAddress kGroup(QStringLiteral("224.0.0.167"));

// The name is the one Linux uses. Elsewhere the lookup gives an invalid interface, and SetUp skips
// the tests instead of failing them.
QNetworkInterface loopback() { return QNetworkInterface::interfaceFromName(QStringLiteral("lo")); }

// A raw socket on the loopback interface: sends to the group and hears what is sent to it.
class GroupSocket {
 public:
  // With port 0 the system picks a free port and the group is not joined, which is enough for a
  // socket that only sends. A socket meant to observe passes the port of the group traffic.
  explicit GroupSocket(quint16 listenPort = 0) {
    // Binding comes first, because Qt joins a group and sets the multicast interface only on a
    // bound socket. The sharing flags let this socket and the service's listener hold the same
    // port at once.
    socket_.bind(QHostAddress::AnyIPv4, listenPort,
                 QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    if (listenPort != 0) socket_.joinMulticastGroup(kGroup, loopback());
    // Without this, outgoing datagrams would follow the system's default multicast route and could
    // miss a listener that joined on loopback only.
    socket_.setMulticastInterface(loopback());
    // Reads until nothing is pending, since readyRead is not emitted again while an earlier
    // datagram waits unread.
    QObject::connect(&socket_, &QUdpSocket::readyRead, &socket_, [this] {
      while (socket_.hasPendingDatagrams()) received.push_back(socket_.receiveDatagram().data());
    });
  }
  // The result of the write is not looked at, so a datagram that could not be sent shows up as a
  // wait that times out.
  void send(const QByteArray& datagram, quint16 port) {
    socket_.writeDatagram(datagram, kGroup, port);
  }

  std::vector<QByteArray> received;

 private:
  // Declared after received, so it is destroyed first and its handler cannot append to a vector
  // that is already gone.
  QUdpSocket socket_;
};

// Builds an answer, not an announcement: both flags are false. No port is set, which some tests
// rely on; a test that needs one fills it in afterwards.
MulticastDto datagramFrom(const QString& alias, const QString& fingerprint) {
  MulticastDto dto;
  dto.alias = alias;
  dto.version = QStringLiteral("2.1");
  dto.deviceModel = QStringLiteral("Phone");
  dto.deviceType = DeviceType::mobile;
  dto.fingerprint = fingerprint;
  dto.protocol = ProtocolType::http;
  dto.announcement = false;
  dto.announce = false;
  return dto;
}

QByteArray encode(const MulticastDto& dto) { return QByteArray::fromStdString(toJson(dto).dump()); }

// A listening device "Me" on loopback, with a peer server that records answers to it.
class MulticastTest : public ::testing::Test {
 protected:
  // The peer server has to listen first, because its port goes into the state the service is built
  // on. The same number then serves for multicast over UDP and for register requests over TCP,
  // which do not collide. A skip here also keeps the test body from running.
  void SetUp() override {
    if (!loopback().isValid()) GTEST_SKIP() << "no loopback interface";
    port_ = peer_.listen();
    container_ = std::make_unique<IsolateContainer>(
        test::workerState(test::identityA(), QStringLiteral("Me"), port_));
    service_ = std::make_unique<MulticastService>(*container_, test::loopbackOnly());
  }

  // Starts the service that is in service_ at this moment, so a test that swaps in its own has to
  // do so first. Devices arrive in the result only while the event loop turns.
  std::shared_ptr<test::CollectedDatagrams<Device>> listen() {
    return collectStream(service_->startListener());
  }

  // Sums both versions of the path, so a count of 1 also says that an announcement was not
  // answered once on each.
  std::size_t registers() const {
    return peer_.countPath(QStringLiteral("/api/skiffra/v2/register")) +
           peer_.countPath(QStringLiteral("/api/skiffra/v1/register"));
  }

  bool heard(const test::CollectedDatagrams<Device>& devices, const QString& alias) const {
    for (const Device& device : devices.items) {
      if (device.alias == alias) return true;
    }
    return false;
  }

  PeerServer peer_{InfoDto{QStringLiteral("Peer")}};
  quint16 port_ = 0;
  // Declared before the service built on it, so the service is destroyed first.
  std::unique_ptr<IsolateContainer> container_;
  std::unique_ptr<MulticastService> service_;
};

TEST_F(MulticastTest, ListenerAnnouncesItselfInThreeWavesWithBothFlagsSet) {
  // Joins before the listener starts, so that the first wave is not missed.
  GroupSocket observer(port_);
  auto devices = listen();
  ASSERT_TRUE(processEventsUntil([&] { return observer.received.size() >= 3; }, 8000));
  const auto dto = deserialize<MulticastDto>(observer.received.front().toStdString());
  EXPECT_EQ(dto.alias, QStringLiteral("Me"));
  EXPECT_EQ(dto.version, QStringLiteral("2.1"));
  EXPECT_EQ(dto.fingerprint, test::identityA().fingerprint);
  EXPECT_EQ(dto.port, port_);
  EXPECT_EQ(dto.protocol, ProtocolType::http);
  EXPECT_EQ(dto.announcement, true);
  EXPECT_EQ(dto.announce, true);
  // It hears its own waves and reports none of them.
  EXPECT_TRUE(devices->items.empty());
  // The waves are announcements and carry the peer server's port, so a service that answered
  // itself would be counted here.
  EXPECT_EQ(registers(), 0u);
}

// The alias changes (a rename before a restart of the server) while the waves are still to
// come: every wave says what is true when it leaves, not what was true when the first began.
TEST_F(MulticastTest, LaterWavesCarryTheAliasOfTheirOwnTime) {
  GroupSocket observer(port_);
  auto devices = listen();
  // The event loop has not turned since listen(), so the new alias is in the state before the
  // observer receives its first wave. The loop below can therefore demand it of each datagram, the
  // first included.
  SyncState renamed = container_->syncState();
  renamed.alias = QStringLiteral("Renamed");
  container_->sync().dispatch(UpdateSyncStateAction{renamed});
  ASSERT_TRUE(processEventsUntil([&] { return observer.received.size() >= 3; }, 8000));
  for (const QByteArray& datagram : observer.received) {
    EXPECT_EQ(deserialize<MulticastDto>(datagram.toStdString()).alias, QStringLiteral("Renamed"));
  }
}

TEST_F(MulticastTest, AnnouncementIsListedAndAnsweredByRegister) {
  auto devices = listen();
  GroupSocket peer;
  MulticastDto dto = datagramFrom(QStringLiteral("Phone A"), test::identityB().fingerprint);
  // Names the peer server's port, so the register request that answers this announcement lands
  // where it is counted.
  dto.port = port_;
  dto.announcement = true;
  dto.announce = true;
  peer.send(encode(dto), port_);
  // Waiting for the request first also means that a recorded request exists when its body is read
  // below.
  ASSERT_TRUE(processEventsUntil([&] { return registers() == 1; }));
  ASSERT_TRUE(heard(*devices, QStringLiteral("Phone A")));
  const Device& device = devices->items.front();
  EXPECT_TRUE(device.discoveryMethods.contains(MulticastDiscovery{}));
  EXPECT_EQ(device.deviceType, DeviceType::mobile);
  const auto body = deserialize<RegisterDto>(peer_.seen->back().body.toStdString());
  EXPECT_EQ(body.alias, QStringLiteral("Me"));
  EXPECT_EQ(body.fingerprint, test::identityA().fingerprint);
  EXPECT_EQ(body.version, QStringLiteral("2.1"));
  EXPECT_EQ(body.port, port_);
  EXPECT_EQ(body.protocol, ProtocolType::http);
}

TEST_F(MulticastTest, DatagramWithoutPortAndProtocolTakesOurs) {
  // Switches our own state to https because datagramFrom fills in http: with http on both sides
  // the test could not tell a protocol taken from us from one that was sent.
  container_->sync().dispatch(UpdateSyncStateAction{[&] {
    SyncState state = container_->syncState();
    state.protocol = ProtocolType::https;
    return state;
  }()});
  auto devices = listen();
  GroupSocket peer;
  MulticastDto dto = datagramFrom(QStringLiteral("Bare"), test::identityB().fingerprint);
  // Only the protocol needs removing, as datagramFrom leaves the port unset.
  dto.protocol.reset();
  peer.send(encode(dto), port_);
  ASSERT_TRUE(processEventsUntil([&] { return heard(*devices, QStringLiteral("Bare")); }));
  EXPECT_EQ(devices->items.front().port, port_);
  EXPECT_TRUE(devices->items.front().https);
}

// The name becomes the suffix of the test's name, so it has to be unique among the cases and made
// of letters, digits or underscores.
struct DatagramCase {
  const char* name;
  QByteArray datagram;
  bool listed;
  bool answered;
};

// Leaves the port out, so the receiver puts in its own. That is port_, where the peer server
// listens, and so a register request caused by such a datagram still gets counted.
QByteArray flagged(const char* alias, bool announcement, bool announce,
                   const QString& fingerprint) {
  MulticastDto dto = datagramFrom(QString::fromLatin1(alias), fingerprint);
  dto.announcement = announcement;
  dto.announce = announce;
  return encode(dto);
}

class DatagramTest : public MulticastTest, public ::testing::WithParamInterface<DatagramCase> {};

// A well-formed answer datagram sent after the case shows when the case has been handled.
TEST_P(DatagramTest, IsListedAndAnsweredAsItsFlagsSay) {
  auto devices = listen();
  GroupSocket peer;
  QByteArray datagram = GetParam().datagram;
  peer.send(datagram, port_);
  // Both datagrams leave the same socket for the same port, the case first. Once the sentinel is
  // listed, the absence of the case means it was refused, not that it is still on its way.
  peer.send(flagged("Sentinel", false, false, QStringLiteral("SENTINEL")), port_);
  ASSERT_TRUE(processEventsUntil([&] { return heard(*devices, QStringLiteral("Sentinel")); }));
  EXPECT_EQ(heard(*devices, QStringLiteral("Case")), GetParam().listed);
  if (GetParam().answered) {
    EXPECT_TRUE(processEventsUntil([&] { return registers() == 1; }));
  } else {
    // A request takes further turns of the event loop to arrive, so a wrongly sent one gets the
    // chance to show before the count is read.
    test::drainEvents();
    EXPECT_EQ(registers(), 0u);
  }
}

// The cases are built when the tests are registered, before any fixture exists, so they cannot use
// port_. They show that announce alone is enough to get an answer, that a datagram with neither
// flag is listed but not answered, and that our own fingerprint suppresses both. The array case is
// valid JSON of the wrong shape, unlike the plain text before it.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, DatagramTest,
    ::testing::Values(
        DatagramCase{"Announcement", flagged("Case", true, true, QStringLiteral("PEER")), true,
                     true},
        DatagramCase{"AnnounceOnly", flagged("Case", false, true, QStringLiteral("PEER")), true,
                     true},
        DatagramCase{"Answer", flagged("Case", false, false, QStringLiteral("PEER")), true, false},
        DatagramCase{"OwnFingerprint", flagged("Case", true, true, test::identityA().fingerprint),
                     false, false},
        DatagramCase{"NotJson", QByteArrayLiteral("hello there"), false, false},
        DatagramCase{"NotAnObject", QByteArrayLiteral("[\"Case\"]"), false, false},
        DatagramCase{"Oversized",
                     [] {
                       MulticastDto dto =
                           datagramFrom(QStringLiteral("Case"), QStringLiteral("PEER"));
                       // Makes the datagram larger than 20000 bytes but keeps it under the 65507
                       // that UDP over IPv4 can carry, so it does get sent and the refusal under
                       // test is the receiver's.
                       dto.deviceModel = QString(20000, QLatin1Char('x'));
                       return encode(dto);
                     }(),
                     false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Outlives the single test, so each user clears it before installing a sink that appends to it.
QStringList gMulticastLog;

// A peer that floods the group with junk gets one warning into the log, not one per datagram.
TEST_F(MulticastTest, AFloodOfJunkDatagramsIsReportedOnce) {
  gMulticastLog.clear();
  setLogSink([](const QString& text) { gMulticastLog.append(text); });
  auto devices = listen();
  GroupSocket peer;
  // In small batches, so that the receiving socket's buffer never overflows.
  for (int batch = 0; batch < 20; ++batch) {
    // The numbers run from 0 to 199 without repeating, so a single warning cannot come from
    // merging identical texts.
    for (int i = 0; i < 10; ++i) peer.send("junk " + QByteArray::number(batch * 10 + i), port_);
    test::drainEvents();
  }
  peer.send(flagged("Sentinel", false, false, QStringLiteral("SENTINEL")), port_);
  const bool handled =
      processEventsUntil([&] { return heard(*devices, QStringLiteral("Sentinel")); });
  // Taken out before the assertions, because a failed ASSERT returns at once and would leave the
  // sink in place for the tests that follow.
  setLogSink(nullptr);
  ASSERT_TRUE(handled);
  const QStringList warnings =
      gMulticastLog.filter(QStringLiteral("Could not parse multicast message"));
  EXPECT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).left(2000).toStdString();
}

// Devices from many addresses beyond the burst are dropped, not passed on, with one line in
// the log; once the rate allows again, the next device is heard.
TEST_F(MulticastTest, DevicesHeardOverTheRateAreDroppedAndReportedOnce) {
  auto now = std::make_shared<qint64>(0);  // a clock that stands still until moved
  // Replaces the service from SetUp before anything has been started on it. The clock function
  // shares ownership of the number, so moving it here moves the time the service sees.
  service_ =
      std::make_unique<MulticastService>(*container_, test::loopbackOnly(), [now] { return *now; });
  gMulticastLog.clear();
  setLogSink([](const QString& text) { gMulticastLog.append(text); });
  auto devices = listen();
  GroupSocket peer;
  // Sixty more than the burst, sent in tens. The division below rounds down, so a burst that is no
  // multiple of ten costs the last few: 105 would give 165, and 160 sent.
  constexpr int kSent = MulticastService::kHeardBurst + 60;
  for (int batch = 0; batch < kSent / 10; ++batch) {
    for (int i = 0; i < 10; ++i) {
      const QString n = QString::number(batch * 10 + i);
      peer.send(encode(datagramFrom(QStringLiteral("Flood ") + n, QStringLiteral("FP-") + n)),
                port_);
    }
    test::drainEvents();
  }
  test::drainEvents();
  // Exact because the clock has not moved: nothing beyond the burst can have been allowed in the
  // meantime.
  EXPECT_EQ(devices->items.size(), static_cast<std::size_t>(MulticastService::kHeardBurst));
  *now += 1'000;
  // Goes out after the clock has moved by a thousand, which is what lets a device through again.
  peer.send(flagged("Sentinel", false, false, QStringLiteral("SENTINEL")), port_);
  const bool handled =
      processEventsUntil([&] { return heard(*devices, QStringLiteral("Sentinel")); });
  setLogSink(nullptr);
  ASSERT_TRUE(handled);
  const QStringList warnings = gMulticastLog.filter(QStringLiteral("over the rate"));
  // About sixty devices were dropped, yet there is one line and it counts one: it does not give
  // the total of the flood.
  ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).left(2000).toStdString();
  EXPECT_TRUE(warnings.front().contains(QStringLiteral("Dropped 1 devices heard")))
      << warnings.front().toStdString();
}

TEST_F(MulticastTest, AnnouncementIsNotAnsweredWhileOurServerIsStopped) {
  SyncState stopped = container_->syncState();
  stopped.serverRunning = false;
  container_->sync().dispatch(UpdateSyncStateAction{stopped});
  auto devices = listen();
  GroupSocket peer;
  peer.send(flagged("Case", true, true, QStringLiteral("PEER")), port_);
  peer.send(flagged("Sentinel", false, false, QStringLiteral("SENTINEL")), port_);
  ASSERT_TRUE(processEventsUntil([&] { return heard(*devices, QStringLiteral("Sentinel")); }));
  // A stopped server affects only the answer; the device that announced itself is still listed.
  EXPECT_TRUE(heard(*devices, QStringLiteral("Case")));
  test::drainEvents();
  EXPECT_EQ(registers(), 0u);
}

TEST_F(MulticastTest, FailedRegisterIsAnsweredByADatagramToTheGroup) {
  auto devices = listen();
  GroupSocket observer(port_);
  // Lets our own three waves pass, so that clearing afterwards leaves mainly what follows the
  // announcement.
  test::processEventsUntil([&] { return observer.received.size() >= 3; }, 8000);
  observer.received.clear();
  GroupSocket peer;
  MulticastDto dto = datagramFrom(QStringLiteral("Unreachable"), QStringLiteral("PEER"));
  dto.port = 1;  // nobody answers there
  dto.announcement = true;
  dto.announce = true;
  peer.send(encode(dto), port_);
  ASSERT_TRUE(processEventsUntil([&] {
    for (const QByteArray& datagram : observer.received) {
      const auto answer = deserialize<MulticastDto>(datagram.toStdString());
      // The observer also hears the peer's own announcement, which the alias rules out. The
      // cleared flag tells the answer from one of our waves, which have it set.
      if (answer.alias == QStringLiteral("Me") && answer.announcement == false) return true;
    }
    return false;
  }));
}

TEST_F(MulticastTest, SecondListenerYieldsNothing) {
  auto first = listen();
  auto second = listen();
  // The second stream ends by itself, while the first one has to stay open.
  ASSERT_TRUE(processEventsUntil([&] { return second->done; }));
  EXPECT_FALSE(first->done);
}

TEST_F(MulticastTest, RestartBindsAgainWithTheStateCurrentThen) {
  auto devices = listen();
  // Gives the listener time to bind, since a restart throws while there is no binding, as the
  // second call below shows.
  test::drainEvents();
  // Supplies a port number different from the first one for the state to move to.
  PeerServer other{InfoDto{QStringLiteral("Other")}};
  const quint16 newPort = other.listen();
  SyncState moved = container_->syncState();
  moved.port = newPort;
  container_->sync().dispatch(UpdateSyncStateAction{moved});
  // The new port is already in the state by now, because the restart binds with what it finds
  // there.
  service_->restartListener();
  // A second restart before the new binding exists has nothing to fire.
  EXPECT_THROW(service_->restartListener(), std::exception);
  // The new binding comes about half a second later; until then nobody hears the new port.
  GroupSocket peer;
  bool heardMoved = false;
  // Up to fifty tries of 100 ms, about five seconds. The datagram is sent anew each time, because
  // UDP keeps nothing for a port that nobody has bound yet.
  for (int attempt = 0; attempt < 50 && !heardMoved; ++attempt) {
    peer.send(flagged("Moved", false, false, QStringLiteral("PEER")), newPort);
    heardMoved = processEventsUntil([&] { return heard(*devices, QStringLiteral("Moved")); }, 100);
  }
  ASSERT_TRUE(heardMoved);
  // Hearing the new port proves that the new binding exists, so a restart is accepted again.
  EXPECT_NO_THROW(service_->restartListener());
}

TEST_F(MulticastTest, InterfaceThatCannotJoinIsSkipped) {
  // The interface that cannot be joined comes first in the list, so the test fails if the service
  // gives up at the first error and does not get to loopback.
  auto lister = std::make_shared<test::FixedInterfaceLister>(
      QList<NetworkInterface>{{QStringLiteral("nosuch0"), {QStringLiteral("10.1.2.3")}},
                              {QStringLiteral("lo"), {QStringLiteral("127.0.0.1")}}});
  service_ = std::make_unique<MulticastService>(*container_, lister);
  auto devices = listen();
  GroupSocket peer;
  peer.send(flagged("Case", false, false, QStringLiteral("PEER")), port_);
  ASSERT_TRUE(processEventsUntil([&] { return heard(*devices, QStringLiteral("Case")); }));
}

}  // namespace
}  // namespace bryndle
