/*
 * Covers the state records for nearby devices, the network, the server, web sharing and picked
 * files. Device entries are merged and folded into one list; the other records are copied,
 * compared or turned into text. The comparisons settle where order matters, and the expected texts
 * settle which fields are shown, shortened or left out. Two builders supply devices found through
 * signaling and over HTTP.
 */
#include "core/record_hash.h"
#include "core/record_text.h"
#include "model/cross_file.h"
#include "model/nearby_devices_state.h"
#include "model/network_state.h"
#include "model/server_state.h"
#include "model/web_send_state.h"

#include <gtest/gtest.h>

namespace bryndle {
namespace {

// Such a device has no ip and a port of -1, so merged facts can be traced to the side they came
// from.
Device signalingDevice(const char* signalingId, const char* fingerprint, const char* alias,
                       const char* server) {
  return Device{.signalingId = QString::fromUtf8(signalingId),
                .port = -1,
                .fingerprint = QString::fromUtf8(fingerprint),
                .alias = QString::fromUtf8(alias),
                .discoveryMethods = {SignalingDiscovery{QString::fromUtf8(server)}}};
}

// The fingerprint is the same for every device built here; tests tell them apart by ip and alias.
Device localDevice(const char* ip, const char* alias) {
  return Device{.ip = QString::fromUtf8(ip),
                .version = QStringLiteral("2.1"),
                .port = 47258,
                .fingerprint = QStringLiteral("LOCAL"),
                .alias = QString::fromUtf8(alias),
                .discoveryMethods = {HttpDiscovery{QString::fromUtf8(ip)}}};
}

TEST(Merge, KeepsTheFirstsFactsAndJoinsMethods) {
  Device first = signalingDevice("s1", "F", "Pear", "wss://a");
  // Both sides now have a port of their own, 1000 against 47258, which shows that the first one
  // wins.
  first.port = 1000;
  Device second = localDevice("10.0.0.2", "Other name");
  second.signalingId.reset();
  const Device merged = merge(first, second);
  // The first device has no ip, so the gap is filled from the second.
  EXPECT_EQ(merged.ip, QStringLiteral("10.0.0.2"));
  EXPECT_EQ(merged.signalingId, QStringLiteral("s1"));
  EXPECT_EQ(merged.port, 1000);
  EXPECT_EQ(merged.alias, QStringLiteral("Pear"));
  EXPECT_EQ(merged.discoveryMethods.values(),
            (std::vector<DiscoveryMethod>{SignalingDiscovery{QStringLiteral("wss://a")},
                                          HttpDiscovery{QStringLiteral("10.0.0.2")}}));
}

TEST(AllDevices, FoldsSignalingEntriesOfOneFingerprintAndAlias) {
  NearbyDevicesState state;
  state.devices.insertOrAssign(QStringLiteral("10.0.0.2"), localDevice("10.0.0.2", "Fig"));
  // Without signaling entries the result is just the devices found by address.
  EXPECT_EQ(state.allDevices(), state.devices);

  // Both entries agree in fingerprint and alias, so they become one device with both servers as
  // methods, keeping the first signaling id. With the local device that makes 2.
  state.signalingDevices.insertOrAssign(
      QStringLiteral("F"), OrderedSet<Device>{signalingDevice("s1", "F", "Pear", "wss://a"),
                                              signalingDevice("s2", "F", "Pear", "wss://b")});
  auto all = state.allDevices();
  ASSERT_EQ(all.size(), 2u);
  const Device* folded = all.find(QStringLiteral("F"));
  // The pointer is used below, so a missing entry has to end the test here.
  ASSERT_NE(folded, nullptr);
  EXPECT_EQ(folded->signalingId, QStringLiteral("s1"));
  EXPECT_EQ(folded->discoveryMethods,
            (OrderedSet<DiscoveryMethod>{SignalingDiscovery{QStringLiteral("wss://a")},
                                         SignalingDiscovery{QStringLiteral("wss://b")}}));

  // This replaces the earlier set under the same key. The aliases now differ, so the entries are
  // not merged: the later one, Plum, stands for the fingerprint with its single method.
  state.signalingDevices.insertOrAssign(
      QStringLiteral("F"), OrderedSet<Device>{signalingDevice("s1", "F", "Pear", "wss://a"),
                                              signalingDevice("s2", "F", "Plum", "wss://b")});
  all = state.allDevices();
  EXPECT_EQ(all.find(QStringLiteral("F"))->alias, QStringLiteral("Plum"));
  EXPECT_EQ(all.find(QStringLiteral("F"))->discoveryMethods.size(), 1u);
  EXPECT_EQ(state.devices.size(), 1u);  // the state itself is unchanged
}

TEST(NearbyDevices, RunningIpsAddedInAnotherOrderAreEqual) {
  const NearbyDevicesState a{
      .runningIps = {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}};
  const NearbyDevicesState b = NearbyDevicesState{}.copyWith(
      {.runningIps = OrderedSet<QString>{QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1")}});
  EXPECT_EQ(a, b);
  // Since equality ignores the order of the addresses, the hash has to ignore it too.
  EXPECT_EQ(hashOf(a), hashOf(b));
}

TEST(ServerStateRecord, CopyReplacesTheSessionAndTextLeavesTheServerOut) {
  // Only the pointer's identity matters here; the server type is never completed in this test.
  int standIn = 0;
  auto* server = reinterpret_cast<HttpServer*>(&standIn);
  const ServerState state{.httpServer = server, .alias = QStringLiteral("Pear"), .port = 47258};
  const auto withSession = state.copyWith({.session = ReceiveSessionState{}});
  EXPECT_TRUE(withSession.session.has_value());
  EXPECT_EQ(withSession.httpServer, server);
  // An empty session that is given removes it; the next line leaves the field out, and the session
  // stays.
  EXPECT_FALSE(withSession.copyWith({.session = std::nullopt}).session.has_value());
  EXPECT_TRUE(withSession.copyWith({}).session.has_value());
  EXPECT_EQ(toText(state).toStdString(),
            "ServerState(alias: Pear, port: 47258, https: true, session: null, "
            "webSendState: null, pinAttempts: {})");
}

TEST(WebSendStateRecord, TextListsFileIdsAndNeverThePin) {
  WebSendState offer{.pin = QStringLiteral("123456")};
  offer.files.insertOrAssign(
      QStringLiteral("f1"),
      WebSendFile{.file = FileDto{.id = QStringLiteral("f1")}, .bytes = QByteArray("data")});
  offer.pinAttempts.insertOrAssign(QStringLiteral("10.0.0.9"), 2);
  // Files appear by id only, without their bytes. The pin has no field in the text at all, not
  // even a masked one.
  EXPECT_EQ(toText(offer).toStdString(),
            "WebSendState(sessions: {}, files: <f1>, autoAccept: false, "
            "pinAttempts: {10.0.0.9: 2})");
  const auto changed = offer.copyWith({.autoAccept = true, .pin = std::nullopt});
  EXPECT_TRUE(changed.autoAccept);
  EXPECT_FALSE(changed.pin.has_value());

  WebSendSession session{.sessionId = QStringLiteral("10.0.0.9"),
                         .responseHandler = AnswerChannel<bool>()};
  EXPECT_FALSE(session.copyWith({.responseHandler = std::nullopt}).responseHandler.has_value());
}

TEST(CrossFileRecord, TextShowsLengthsAndLeavesTimesOut) {
  // The bytes are three letters of two UTF-8 bytes each, so the text must report 6, not 3. The
  // modification time is left out of the text, which is why the current time can be used against a
  // fixed string.
  const CrossFile item{.name = QStringLiteral("a.txt"),
                       .fileType = FileType::text,
                       .size = 6,
                       .bytes = QByteArray("\xc3\xa4\xc3\xb6\xc3\xbc"),
                       .lastModified = QDateTime::currentDateTimeUtc()};
  EXPECT_EQ(toText(item).toStdString(),
            "CrossFile(name: a.txt, fileType: FileType.text, size: 6, thumbnail: null, "
            "asset: null, path: null, bytes: 6)");
  // Neither item has a path, and they count as the same file although their names differ. A path
  // on one side only makes them different.
  EXPECT_TRUE(item.isSameFile(CrossFile{.name = QStringLiteral("b")}));
  EXPECT_FALSE(item.isSameFile(CrossFile{.path = QStringLiteral("/tmp/a")}));
}

TEST(NetworkStateRecord, ComparesListsInOrder) {
  const NetworkState a{.localIps = {QStringLiteral("1"), QStringLiteral("2")}, .initialized = true};
  NetworkState b = a;
  EXPECT_EQ(a, b);
  // The same two addresses in swapped order make the states unequal, unlike the running addresses
  // of NearbyDevicesState.
  b.localIps = {QStringLiteral("2"), QStringLiteral("1")};
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace bryndle
