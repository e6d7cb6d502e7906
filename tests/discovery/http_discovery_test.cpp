/*
 * Tests HTTP discovery at three levels: the list of subnet addresses, the services that probe one
 * target or scan many, and the task handlers that post results through a port. Real requests go
 * over loopback to a PeerServer in the same thread, so tests wait by running the event loop. The
 * client side uses identity A and the peer identity B, which tells the fingerprint sent from the
 * one received.
 */
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QSet>
#include <QTcpServer>

#include <any>
#include <memory>
#include <optional>

#include "common/isolate/isolate_container.h"
#include "common/isolate/receive_port.h"
#include "common/task/http_scan_discovery.h"
#include "common/task/http_target_discovery.h"
#include "discovery_test_support.h"
#include "support/await_task.h"

namespace bryndle {
namespace {

using test::awaitTask;
using test::collectStream;
using test::PeerServer;
using test::processEventsUntil;

// Carries identity B, so a device built from this answer can't be mistaken for the searching side.
// The final true is the download flag that the probe test checks.
InfoDto peerInfo() {
  return InfoDto{QStringLiteral("Peer"), QStringLiteral("2.1"),         QStringLiteral("Linux"),
                 DeviceType::headless,   test::identityB().fingerprint, true};
}

class HttpDiscoveryTest : public ::testing::Test {
 protected:
  // The peers are gone by now; their connections are let close before the next test or the
  // end of the program, where the client's network manager must find none left.
  void TearDown() override { test::drainEvents(50); }

  // Each test gets a new container, so a changed sync state, such as a longer timeout, does not
  // carry over to the next test.
  IsolateContainer container_{test::workerState(test::identityA(), QStringLiteral("Me"), 1)};
};

TEST(SubnetCandidatesTest, CoversTheWholeSlash24ButTheLocalAddress) {
  const auto candidates =
      HttpScanDiscoveryService::subnetCandidates(QStringLiteral("192.168.1.20"));
  // 256 addresses from .0 to .255 less our own. Indexes 0 to 19 hold .0 to .19, and with .20 left
  // out index 20 holds .21.
  ASSERT_EQ(candidates.size(), 255);
  EXPECT_EQ(candidates.first(), QStringLiteral("192.168.1.0"));
  EXPECT_EQ(candidates.last(), QStringLiteral("192.168.1.255"));
  EXPECT_FALSE(candidates.contains(QStringLiteral("192.168.1.20")));
  EXPECT_EQ(candidates[20], QStringLiteral("192.168.1.21"));
}

TEST_F(HttpDiscoveryTest, ProbeUsesTheVersionOnePathWithOurFingerprintAndBuildsTheDevice) {
  PeerServer peer(peerInfo());
  const int port = peer.listen();
  auto outcome = awaitTask(container_.get<HttpTargetDiscoveryService>().discover(
      QStringLiteral("127.0.0.1"), port, false));
  ASSERT_TRUE(outcome->done);
  // Two layers: the task must have produced a value, and the optional inside it must hold a
  // device.
  ASSERT_TRUE(outcome->value && *outcome->value);
  const Device& device = **outcome->value;
  EXPECT_EQ(device.ip, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(device.port, port);
  EXPECT_FALSE(device.https);
  EXPECT_EQ(device.alias, QStringLiteral("Peer"));
  EXPECT_EQ(device.version, QStringLiteral("2.1"));
  EXPECT_EQ(device.fingerprint, test::identityB().fingerprint);
  EXPECT_TRUE(device.download);
  EXPECT_TRUE(device.discoveryMethods.contains(HttpDiscovery{QStringLiteral("127.0.0.1")}));
  ASSERT_EQ(peer.seen->size(), 1u);
  EXPECT_EQ(peer.seen->front().path, QStringLiteral("/api/skiffra/v1/info"));
  // The query carries our fingerprint, while the device above has the peer's.
  EXPECT_EQ(peer.seen->front().fingerprintQuery, test::identityA().fingerprint);
}

struct BadPeerCase {
  const char* name;
  int status;
  QByteArray body;
};

class BadPeerTest : public HttpDiscoveryTest, public ::testing::WithParamInterface<BadPeerCase> {};

TEST_P(BadPeerTest, PeerThatDoesNotAnswerAnInfoIsNotListedAndTheErrorIsReported) {
  PeerServer peer(peerInfo(), GetParam().status, GetParam().body);
  const int port = peer.listen();
  // Stays empty unless the error callback runs, so the URL check also proves that the failure was
  // reported.
  std::optional<QString> reportedUrl;
  auto outcome = awaitTask(container_.get<HttpTargetDiscoveryService>().discover(
      QStringLiteral("127.0.0.1"), port, false,
      [&](const QString& url, const QString&) { reportedUrl = url; }));
  ASSERT_TRUE(outcome->done);
  // Passes for a task without a value as well as for a value without a device.
  EXPECT_FALSE(outcome->value && *outcome->value);
  EXPECT_EQ(reportedUrl, QStringLiteral("http://127.0.0.1:%1/api/skiffra/v1/info").arg(port));
}

// Each row breaks a different step: an error status with valid JSON, a body that isn't JSON, and
// valid JSON that isn't an object. The names become part of the test names, so they must stay
// alphanumeric and unique.
INSTANTIATE_TEST_SUITE_P(
    Answers, BadPeerTest,
    ::testing::Values(BadPeerCase{"ErrorStatus", 500, QByteArrayLiteral("{\"message\":\"no\"}")},
                      BadPeerCase{"NotJson", 200, QByteArrayLiteral("<html>hello</html>")},
                      BadPeerCase{"NotAnObject", 200, QByteArrayLiteral("[1,2,3]")}),
    [](const auto& info) { return std::string(info.param.name); });

// A free port that nobody listens on afterwards.
int unusedPort() {
  QTcpServer probe;
  // Port 0 lets the system choose. The socket closes when the function returns, which leaves the
  // port without a listener.
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

TEST_F(HttpDiscoveryTest, TargetTaskAnswersWithTheErrorTextWhenNobodyListens) {
  std::optional<HttpTargetDiscoveryResult> result;
  auto handler = httpTargetDiscoveryHandler();
  // The handler posts through a port; here the test's own receive port stands in.
  ReceivePort port(
      [&](std::any&& message) { result = std::any_cast<HttpTargetDiscoveryResult>(message); });
  auto outcome = awaitTask(handler(
      container_, HttpTargetDiscoveryMessage{7, {QStringLiteral("127.0.0.1"), unusedPort(), false}},
      SendPort<HttpTargetDiscoveryResult>(port.sendPort())));
  // The result travels through the event loop and may come later than the end of the handler, so
  // it is waited for separately.
  ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
  const auto* error = std::get_if<IsolateTaskErrorResult>(&*result);
  ASSERT_NE(error, nullptr);
  // The id given in the message comes back in the answer, which lets a caller match the two.
  EXPECT_EQ(error->taskId, 7);
  EXPECT_FALSE(error->error.isEmpty());
  // A general text would also pass the check for being non-empty, so it is ruled out by name.
  EXPECT_NE(error->error, QStringLiteral("Unknown error"));
}

TEST_F(HttpDiscoveryTest, SubnetScanProbesEveryOtherAddressOfTheSlash24) {
  // Fifty probes at a time are answered by one server on this very thread: on a busy machine
  // some wait far longer than a second, and a probe that times out would miss its address.
  SyncState patient = container_.syncState();
  patient.discoveryTimeout = 60000;
  // Must come before the scan starts, so that its probes run with the longer timeout. The action
  // carries the whole state, hence the copy with one field changed.
  container_.sync().dispatch(UpdateSyncStateAction{patient});
  PeerServer peer(peerInfo());
  const int port = peer.listen();
  auto found = collectStream(container_.get<HttpScanDiscoveryService>().getStream(
      QStringLiteral("127.0.0.1"), port, false));
  ASSERT_TRUE(processEventsUntil([&] { return found->done; }, 90000));
  QSet<QString> ips;
  for (const Device& device : found->items) ips.insert(device.ip.value_or(QString()));
  // Every address of 127.0.0.0/24 reaches the server on this machine, but ours is skipped.
  EXPECT_FALSE(ips.contains(QStringLiteral("127.0.0.1")));
  EXPECT_TRUE(ips.contains(QStringLiteral("127.0.0.2")));
  EXPECT_TRUE(ips.contains(QStringLiteral("127.0.0.254")));
  // Of 255 probed addresses, .2 to .254 make 253; the margin of two allows for .0 and .255 not
  // answering.
  EXPECT_GE(ips.size(), 253);
  // The set drops duplicates, so equal sizes mean that no address was listed twice.
  EXPECT_EQ(static_cast<std::size_t>(ips.size()), found->items.size());
}

TEST_F(HttpDiscoveryTest, FavoritesScanListsOnlyTheFavoritesThatAnswer) {
  PeerServer peer(peerInfo());
  const int port = peer.listen();
  const int silent = unusedPort();
  // The first favourite points to a port without a listener. It must be left out without ending
  // the stream or hiding the second.
  auto found = collectStream(container_.get<HttpScanDiscoveryService>().getFavoriteStream(
      {{QStringLiteral("127.0.0.5"), silent}, {QStringLiteral("127.0.0.6"), port}}, false));
  ASSERT_TRUE(processEventsUntil([&] { return found->done; }));
  ASSERT_EQ(found->items.size(), 1u);
  EXPECT_EQ(found->items.front().ip, QStringLiteral("127.0.0.6"));
}

// Checks the message protocol of the scan: one message for the device found, then a closing one
// marked done that has no error and carries the task id.
TEST_F(HttpDiscoveryTest, ScanTaskPostsEachDeviceAndThenTheEndMark) {
  PeerServer peer(peerInfo());
  const int port = peer.listen();
  std::vector<HttpScanDiscoveryResult> results;
  ReceivePort receive([&](std::any&& message) {
    results.push_back(std::any_cast<HttpScanDiscoveryResult>(message));
  });
  auto handler = httpScanDiscoveryHandler();
  auto outcome =
      awaitTask(handler(container_,
                        HttpScanDiscoveryMessage{
                            3, HttpFavoriteScanTask{{{QStringLiteral("127.0.0.9"), port}}, false}},
                        SendPort<HttpScanDiscoveryResult>(receive.sendPort())));
  // Waits for exactly two messages: one favourite that answers, plus the end mark.
  ASSERT_TRUE(processEventsUntil([&] { return results.size() == 2; }));
  EXPECT_FALSE(results[0].done);
  EXPECT_EQ(results[0].data->ip, QStringLiteral("127.0.0.9"));
  EXPECT_TRUE(results[1].done);
  EXPECT_FALSE(results[1].error);
  EXPECT_EQ(results[1].taskId, 3);
}

}  // namespace
}  // namespace bryndle
