/*
 * Runs SignalingService against a scripted signalling library and checks what reaches the device
 * list, the offer pages and the log. A test hands the library a JSON script, builds the service
 * with make(), then either opens connections with setupSignalingConnection() or drives one
 * directly through runConnection(). Messages come back through the event loop, so tests wait on a
 * condition before asserting. Joins and leaves show up in the nearby-devices state, accepted
 * offers in the recording presenter. The script has to be in place before the connection opens.
 * Plain table tests for status and size conversion and for stored settings close the suite.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

#include "provider/isolate/isolate_controller.h"
#include "provider/logs/discovery_logger.h"
#include "provider/network/nearby_devices_service.h"
#include "provider/network/offer_presenter.h"
#include "provider/network/signaling_service.h"
#include "provider/network/webrtc_receive_service.h"
#include "provider/persistence_test_support.h"
#include "signalling_bridge/native_abi.h"
#include "signalling_bridge/stand_in.h"

namespace bryndle {
namespace {

namespace sb = signalling_bridge;
using Json = nlohmann::ordered_json;
using test::processEventsUntil;

// Each address is used twice, as a key in the script's "servers" object and in the service's own
// server list, so both sides have to use the same text.
const QString kServerA = QStringLiteral("wss://a.stand-in.invalid/v1/ws");
const QString kServerB = QStringLiteral("wss://b.stand-in.invalid/v1/ws");

// The fingerprint defaults to "FP-" plus the alias, so Ann reported by two servers has "FP-Ann"
// both times and lands in one group. Passing std::nullopt as the type leaves the deviceType key
// out altogether, which is how a test describes a peer that did not say what it is.
Json client(const char* id, const char* alias, std::optional<const char*> type = "mobile",
            const char* fingerprint = nullptr) {
  Json json = {{"id", id},
               {"alias", alias},
               {"version", "2.1"},
               {"deviceModel", "Pixel"},
               {"fingerprint", fingerprint ? fingerprint : (std::string("FP-") + alias)}};
  if (type) json["deviceType"] = *type;
  return json;
}

constexpr const char* kAnnId = "11111111-1111-4111-8111-111111111111";
constexpr const char* kBenId = "22222222-2222-4222-8222-222222222222";
constexpr const char* kCyd = "33333333-3333-4333-8333-333333333333";
constexpr const char* kSelf = "99999999-9999-4999-8999-999999999999";

// An empty peer list must be given as Json::array(), since empty braces would build a null. The
// client sent along is kSelf, an id no other helper uses, so a test can tell whether the service
// lists itself.
Json hello(Json peers) {
  return {{"type", "hello"}, {"client", client(kSelf, "Me")}, {"peers", peers}};
}
Json join(Json peer) { return {{"type", "join"}, {"peer", peer}}; }
Json left(const char* id) { return {{"type", "left"}, {"peerId", id}}; }
// Calls without arguments give identical offers. The flood test depends on this: twenty equal
// offers still have to produce twenty pages.
Json offer(const char* id = kBenId, const char* alias = "Ben") {
  return {{"type", "offer"}, {"peer", client(id, alias)}, {"text1", "sdp"}, {"text2", "session"}};
}
// Id and size are fixed whatever the preview says, so two of these in one offer share the id "f1"
// and differ only in their preview.
Json textFile(const char* preview) {
  return {{"id", "f1"},
          {"fileName", "note.txt"},
          {"size", 5},
          {"fileType", "text/plain"},
          {"preview", preview}};
}

// Records the offers' pages the service asks for, and those it takes back.
class RecordingOfferPresenter final : public OfferPresenter {
 public:
  void showOffer(std::shared_ptr<ReceivePageVmProvider> viewModel) override {
    shown.push_back(viewModel);
  }
  void closeOffer(const ReceivePageVmProvider* viewModel) override { closed.push_back(viewModel); }
  // Shared ownership keeps a page's view model readable by the test even after the service has
  // dropped the offer.
  std::vector<std::shared_ptr<ReceivePageVmProvider>> shown;
  // Addresses only: the tests count these and never dereference them.
  std::vector<const ReceivePageVmProvider*> closed;
};

// The members' order matters: they are destroyed from the bottom up, so the service goes before
// the presenter, the device list and the binding it was built with, and standIn goes last.
class SignalingServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A library that did not load ends the test here, before init() makes use of it.
    ASSERT_TRUE(standIn.ok()) << standIn.library.errorString().toStdString();
    nativeLib->init();
  }
  void TearDown() override {
    // The reset comes before the count check because the service holds a share of the binding. A
    // test may already have reset it, and resetting an empty pointer does nothing.
    service.reset();
    // The connections' loops see their ends and let the binding go.
    test::drainEvents();
    // Nothing that outlives the service holds the binding.
    EXPECT_EQ(nativeLib.use_count(), 1);
    standIn.configure(nullptr);
  }

  // Call this before a connection is opened. A refused script is a fatal failure, but the
  // assertion returns only from this helper and the calling test carries on, so the failure
  // message includes the JSON to make the cause visible.
  void script(const Json& json) {
    ASSERT_EQ(standIn.configure(json.dump().c_str()), 0) << json.dump();
  }

  // Builds the service without connecting, which leaves the test to choose between
  // setupSignalingConnection() and runConnection(). The "-own" suffix marks this device's security
  // context, so tests can look for "KEY-own" in the library's arguments and in the log. The
  // returned reference is good until the service is reset or make() is called again.
  SignalingService& make(QStringList servers) {
    SignalingState state;
    state.signalingServers = std::move(servers);
    state.stunServers = {QStringLiteral("stun:stun.stand-in.invalid:5349")};
    service = std::make_unique<SignalingService>(
        nativeLib, state,
        SignalingSources{[] { return QStringLiteral("Me"); },
                         [] {
                           return DeviceInfoResult{DeviceType::desktop, QStringLiteral("Desk")};
                         },
                         [] { return test::fakeSecurityContext(QStringLiteral("-own")); }},
        QPointer<NearbyDevicesService>(&nearby), presenter);
    return *service;
  }

  // The devices listed with a signalling id, by (server, id).
  std::vector<std::pair<QString, QString>> listed() const {
    // A flat list with one entry per server and device: Ann heard of through A and B counts twice,
    // which is what the size checks in the tests count on.
    std::vector<std::pair<QString, QString>> entries;
    for (const auto& [fingerprint, group] : nearby.state().signalingDevices) {
      for (const Device& device : group) {
        // A missing server or id becomes an empty string instead of dropping the entry, so an
        // incomplete device still shows in the count.
        entries.emplace_back(signalingServerOf(device).value_or(QString()),
                             device.signalingId.value_or(QString()));
      }
    }
    return entries;
  }
  // Server and id must match in the same entry; Ann listed through A does not satisfy a question
  // about Ann through B.
  bool lists(const QString& server, const char* id) const {
    const auto entries = listed();
    return std::find(entries.begin(), entries.end(), std::pair{server, QString::fromLatin1(id)}) !=
           entries.end();
  }
  // Connected means the service's state holds a handle for this server; the entry is gone once the
  // connection has ended.
  bool connected(const QString& server) const {
    return service->state().connections.contains(server);
  }

  sb::test::StandIn standIn;
  std::shared_ptr<sb::NativeLib> nativeLib = std::make_shared<sb::NativeLib>();
  IsolateController isolates{SyncState{}};
  DiscoveryLogger discoveryLog;
  // Declared after the two objects its constructor takes, so that they exist before it and outlive
  // it.
  NearbyDevicesService nearby{isolates, discoveryLog, NearbyFavorites{}};
  std::shared_ptr<RecordingOfferPresenter> presenter = std::make_shared<RecordingOfferPresenter>();
  // Empty until make() is called. Declared last so that it is destroyed first.
  std::unique_ptr<SignalingService> service;
};

TEST_F(SignalingServiceTest, EachServerGetsOneConnectionAndItsDevicesCarryThatServer) {
  script({{"servers",
           {{kServerA.toStdString(),
             {{"messages",
               {hello({client(kAnnId, "Ann", std::nullopt)}), join(client(kBenId, "Ben"))}}}},
            {kServerB.toStdString(), {{"messages", {hello(Json::array())}}}}}}});
  // Calls are compared by difference, so the result does not depend on connections opened before
  // this point.
  const int connectsBefore = standIn.connectCalls();
  make({kServerA, kServerB}).setupSignalingConnection();
  // A later home page runs the post-start sequence again: nothing more is opened.
  service->setupSignalingConnection();
  ASSERT_TRUE(processEventsUntil(
      [&] { return connected(kServerA) && connected(kServerB) && listed().size() == 2; }));
  // Two calls for two servers, although the setup ran twice.
  EXPECT_EQ(standIn.connectCalls() - connectsBefore, 2);
  // Each server has its own handle, so closing one cannot end the other.
  EXPECT_NE(service->state().connections.find(kServerA)->value(),
            service->state().connections.find(kServerB)->value());
  EXPECT_TRUE(lists(kServerA, kAnnId));
  EXPECT_TRUE(lists(kServerA, kBenId));
  // The hello's own client is this device: never listed; B's empty hello lists nobody.
  EXPECT_FALSE(lists(kServerA, kSelf));

  // Ann is known through server A alone, so the first device of her group is the only one.
  const Device ann = *nearby.state().signalingDevices.find(QStringLiteral("FP-Ann"))->begin();
  EXPECT_EQ(ann.deviceType, DeviceType::desktop);  // none given
  // A peer heard of through signalling has no network address: the ip is absent and the port is
  // -1, a value no real port can have.
  EXPECT_FALSE(ann.ip.has_value());
  EXPECT_EQ(ann.port, -1);
  EXPECT_FALSE(ann.https);
  EXPECT_EQ(ann.alias, QStringLiteral("Ann"));
  EXPECT_EQ(ann.deviceModel, QStringLiteral("Pixel"));
  const Device ben = *nearby.state().signalingDevices.find(QStringLiteral("FP-Ben"))->begin();
  EXPECT_EQ(ben.deviceType, DeviceType::mobile);
}

TEST_F(SignalingServiceTest, TwoServersReportingTheSameIdKeepAnEntryEach) {
  // B repeats A's client and then sees it leave: A's entry stays.
  script({{"servers",
           {{kServerA.toStdString(), {{"messages", {join(client(kAnnId, "Ann"))}}}},
            {kServerB.toStdString(),
             {{"messages", {join(client(kAnnId, "Ann")), join(client(kCyd, "Cyd"))}}}}}}});
  make({kServerA, kServerB}).setupSignalingConnection();
  // Three entries are A with Ann, B with Ann and B with Cyd.
  ASSERT_TRUE(processEventsUntil([&] { return listed().size() == 3; }));
  EXPECT_TRUE(lists(kServerA, kAnnId));
  EXPECT_TRUE(lists(kServerB, kAnnId));
  // The device list folds them into one entry found through both servers.
  const auto all = nearby.state().allDevices();
  const Device* ann = all.find(QStringLiteral("FP-Ann"));
  ASSERT_NE(ann, nullptr);
  // One discovery method per server, although the merged list holds a single Ann.
  EXPECT_EQ(ann->discoveryMethods.size(), 2u);

  // The leave is dispatched by hand and not scripted, so that the state with all three entries can
  // be checked first. The action names the server as well as the id; the id alone would match both
  // of Ann's entries.
  nearby.dispatch(UnregisterSignalingDeviceAction{QString::fromLatin1(kAnnId), kServerB});
  EXPECT_TRUE(lists(kServerA, kAnnId));
  EXPECT_FALSE(lists(kServerB, kAnnId));
  EXPECT_TRUE(lists(kServerB, kCyd));
}

TEST_F(SignalingServiceTest, ALeftMessageRemovesOnlyThatServersEntry) {
  // B also reports Cyd leaving before she has joined, so a leave for an unknown id must pass
  // without effect. Her join comes last and serves as the marker that everything before it on B
  // has been handled.
  script({{"servers",
           {{kServerA.toStdString(), {{"messages", {join(client(kAnnId, "Ann"))}}}},
            {kServerB.toStdString(),
             {{"messages",
               {join(client(kAnnId, "Ann")), left(kAnnId), left(kCyd),
                join(client(kCyd, "Cyd"))}}}}}}});
  make({kServerA, kServerB}).setupSignalingConnection();
  // Both conditions are needed because the two servers' messages arrive independently of each
  // other.
  ASSERT_TRUE(processEventsUntil([&] { return lists(kServerB, kCyd) && lists(kServerA, kAnnId); }));
  EXPECT_FALSE(lists(kServerB, kAnnId));
  // What remains is A with Ann and B with Cyd.
  EXPECT_EQ(listed().size(), 2u);
}

TEST_F(SignalingServiceTest, AnOfferHoldsTheFollowingMessagesBackUntilTheLibraryAnswers) {
  // The offer sits between two joins, and its answer is held. Ann's join shows that handling
  // began, and Cyd's shows whether it went past the offer.
  script({{"holdAccept", true},
          {"files", {textFile("hi")}},
          {"messages", {join(client(kAnnId, "Ann")), offer(), join(client(kCyd, "Cyd"))}}});
  make({kServerA}).setupSignalingConnection();
  ASSERT_TRUE(processEventsUntil([&] { return standIn.heldAnswers() == 1; }));
  // The library posted every message before it saw the call: all of them are here by now.
  test::drainEvents();
  EXPECT_TRUE(lists(kServerA, kAnnId));
  EXPECT_FALSE(lists(kServerA, kCyd));
  EXPECT_TRUE(presenter->shown.empty());

  // The return value is the number of answers let go, here the one that was held. After that both
  // the page and Cyd can appear.
  EXPECT_EQ(standIn.releaseAnswers(), 1);
  ASSERT_TRUE(
      processEventsUntil([&] { return lists(kServerA, kCyd) && presenter->shown.size() == 1; }));
}

TEST_F(SignalingServiceTest, AnAcceptedOfferIsShownWithItsFilesAndFollowsItsStatus) {
  // The statuses are played in order. By the table in SignalingStatus, "connected" still reads as
  // waiting, then come sending and finished, and the test waits for the last. recordArguments is
  // set so that the accept call's bytes can be examined below.
  script({{"statuses", {"connected", "sending", "finished"}},
          {"files",
           {{{"id", "f1"},
             {"fileName", "photo.jpg"},
             {"size", 4096},
             {"fileType", "image/jpeg"},
             {"hash", "abc"},
             {"preview", nullptr},
             {"metadata", {{"modified", "2024-05-01T10:20:30.000Z"}, {"accessed", "not a date"}}}},
            {{"id", "f2"},
             {"fileName", "b.txt"},
             {"size", 3},
             {"fileType", "text/plain"},
             {"preview", "abc"}}}},
          {"recordArguments", true},
          {"messages", {offer()}}});
  make({kServerA}).setupSignalingConnection();
  ASSERT_TRUE(processEventsUntil([&] {
    return presenter->shown.size() == 1 &&
           presenter->shown[0]->state().status == SessionStatus::finished;
  }));
  const ReceivePageVm& vm = presenter->shown[0]->state();
  ASSERT_EQ(vm.files.size(), 2u);
  EXPECT_EQ(vm.files[0].id, QStringLiteral("f1"));
  EXPECT_EQ(vm.files[0].fileType, FileType::image);
  EXPECT_EQ(vm.files[0].size, 4096);
  // The script does give a hash, "abc", but the page's file does not carry it.
  EXPECT_FALSE(vm.files[0].hash.has_value());
  ASSERT_TRUE(vm.files[0].metadata.has_value());
  EXPECT_EQ(vm.files[0].metadata->lastModified,
            QDateTime::fromString(QStringLiteral("2024-05-01T10:20:30.000Z"), Qt::ISODateWithMs));
  // An unreadable date leaves only its own field empty; the modification time beside it and the
  // file itself survive.
  EXPECT_FALSE(vm.files[0].metadata->lastAccessed.has_value());
  EXPECT_EQ(vm.files[1].fileType, FileType::text);
  EXPECT_FALSE(vm.message.has_value());  // two files are no message
  EXPECT_EQ(vm.sender.alias, QStringLiteral("Ben"));
  EXPECT_FALSE(vm.sender.ip.has_value());
  // The sender keeps the server the offer came through, in the same form as a listed device.
  EXPECT_EQ(signalingServerOf(vm.sender), kServerA);

  ASSERT_EQ(service->offers().size(), 1u);
  const WebRTCReceiveState& offerState = service->offers().front()->state();
  EXPECT_TRUE(offerState.controller.has_value());
  EXPECT_FALSE(offerState.sessionState.has_value());
  EXPECT_EQ(service->offers().front()->stunServers(),
            QStringList{QStringLiteral("stun:stun.stand-in.invalid:5349")});
  // The offer went back to the library with this device's own private key, and the two
  // options the call never gives ended the buffer.
  const QByteArray call = standIn.lastArguments(BRYNDLE_FN_ACCEPT_OFFER);
  EXPECT_TRUE(call.contains(QByteArrayLiteral("KEY-own")));
  EXPECT_TRUE(call.endsWith(QByteArray(2, '\0')));
  // Nothing the page does has an effect.
  vm.onAccept();
  vm.onDecline();
  vm.onClose();
}

// A message of std::nullopt means the page is shown with its files but without a message text. The
// name becomes part of the test's name, so it may hold only letters and digits.
struct MessageCase {
  const char* name;
  Json files;
  std::optional<QString> message;
};

class OfferMessage : public SignalingServiceTest,
                     public ::testing::WithParamInterface<MessageCase> {};

// The page has to appear in every case; only the message differs.
TEST_P(OfferMessage, OneTextFileIsAMessage) {
  script({{"files", GetParam().files}, {"messages", {offer()}}});
  make({kServerA}).setupSignalingConnection();
  ASSERT_TRUE(processEventsUntil([&] { return presenter->shown.size() == 1; }));
  EXPECT_EQ(presenter->shown[0]->state().message, GetParam().message);
}

// A message needs exactly one file, of a text type, with a preview. The first case meets all three
// conditions and each of the others breaks one: no preview, two files, or an image that does have
// a preview.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfferMessage,
    ::testing::Values(
        MessageCase{"OneTextFile", {textFile("hello there")}, QStringLiteral("hello there")},
        MessageCase{"OneTextFileWithoutPreview",
                    {{{"id", "f1"}, {"fileName", "a.txt"}, {"size", 1}, {"fileType", "text/html"}}},
                    std::nullopt},
        MessageCase{"TwoTextFiles", {textFile("a"), textFile("b")}, std::nullopt},
        MessageCase{"OneImage",
                    {{{"id", "f1"},
                      {"fileName", "a.png"},
                      {"size", 1},
                      {"fileType", "image/png"},
                      {"preview", "x"}}},
                    std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Separates failures that end a whole connection from those that cost a single item. The two
// outcomes exclude each other in the cases below: either the connection fails or the later join is
// listed.
struct FailureCase {
  const char* name;
  Json script;
  bool connectionFails;  // runConnection ends with the failure
  bool laterJoinListed;  // the message after the bad one is still handled
  bool pageShown;
};

class ConnectionFailure : public SignalingServiceTest,
                          public ::testing::WithParamInterface<FailureCase> {};

// Runs the connection directly instead of through the setup, so that its exception reaches the
// test.
TEST_P(ConnectionFailure, EndsTheConnectionOrSkipsTheOneBadItem) {
  const FailureCase& c = GetParam();
  Json json = c.script;
  // Without an end to the stream a connection that survives the bad item would stay open, and
  // finishTask would have nothing to finish on.
  json["endStream"] = true;
  script(json);
  make({kServerA});
  bool threw = false;
  try {
    test::finishTask(service->runConnection(kServerA));
  } catch (const std::exception&) {
    threw = true;
  }
  EXPECT_EQ(threw, c.connectionFails);
  EXPECT_EQ(lists(kServerA, kCyd), c.laterJoinListed);
  // The entry is gone after a failure and after a normal end alike.
  EXPECT_FALSE(connected(kServerA));
  // Gives a page that is still on its way the chance to arrive, so that a count of zero means
  // something.
  test::drainEvents();
  EXPECT_EQ(presenter->shown.size(), c.pageShown ? 1u : 0u);
}

// Follows the bad item in the scripts: Cyd being listed proves that the connection went on
// reading.
const Json kCydJoins = join(client(kCyd, "Cyd"));

// A failing key pair or connect leaves no connection to read from, so Cyd's join is never seen.
// The other cases lose only one offer or message. FileTooLarge uses 9223372036854775808, which is
// 2^63 and one more than a signed 64-bit size can hold, and the offer gets no page.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionFailure,
    ::testing::Values(
        FailureCase{"KeyPairFails",
                    {{"keyPairError", "no entropy"}, {"messages", {kCydJoins}}},
                    true,
                    false,
                    false},
        FailureCase{"ConnectFails",
                    {{"connectError", "refused"}, {"messages", {kCydJoins}}},
                    true,
                    false,
                    false},
        FailureCase{"AcceptFails",
                    {{"acceptError", "no route"}, {"messages", {offer(), kCydJoins}}},
                    false,
                    true,
                    false},
        FailureCase{"FilesFail",
                    {{"filesError", "gone"}, {"messages", {offer(), kCydJoins}}},
                    false,
                    true,
                    false},
        FailureCase{"UnknownDeviceType",
                    // A join whose client has device type index 9.
                    {{"messages",
                      {{{"raw",
                         "01000000"
                         "10000000"
                         "11111111111141118111111111111111"
                         "03000000"
                         "416e6e"
                         "03000000"
                         "322e31"
                         "00"
                         "01"
                         "09000000"
                         "00000000"}},
                       kCydJoins}}},
                    false,
                    true,
                    false},
        FailureCase{
            "UnknownTag", {{"messages", {{{"raw", "0e000000"}}, kCydJoins}}}, false, true, false},
        FailureCase{"ErrorItem",
                    {{"messages", {{{"streamError", "garbled"}}, kCydJoins}}},
                    false,
                    true,
                    false},
        FailureCase{"FileTooLarge",
                    {{"files",
                      {{{"id", "f1"},
                        {"fileName", "huge"},
                        {"size", 9223372036854775808ULL},
                        {"fileType", "video/mp4"}}}},
                     {"messages", {offer(), kCydJoins}}},
                    false,
                    true,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignalingServiceTest, AServerThatEndsItsStreamLeavesItsDevicesListedAndIsNotReopened) {
  // Only A is scripted, with a stream that ends. B has no entry and stays open, which gives the
  // test a live connection to compare with.
  script({{"servers",
           {{kServerA.toStdString(),
             {{"endStream", true}, {"messages", {join(client(kAnnId, "Ann"))}}}}}}});
  const int connectsBefore = standIn.connectCalls();
  make({kServerA, kServerB}).setupSignalingConnection();
  // Ann must still be listed at a moment when A is already disconnected: the end of a stream is
  // not treated as its devices leaving.
  ASSERT_TRUE(processEventsUntil(
      [&] { return lists(kServerA, kAnnId) && connected(kServerB) && !connected(kServerA); }));
  test::drainEvents();
  EXPECT_FALSE(connected(kServerA));
  // Still one call per server after the remaining events ran, so A was not opened a second time.
  EXPECT_EQ(standIn.connectCalls() - connectsBefore, 2);
  EXPECT_EQ(standIn.openConnections(), 1);
}

TEST_F(SignalingServiceTest, ClosingAConnectionGivesItsHandleAndPortBack) {
  make({kServerA, kServerB}).setupSignalingConnection();
  ASSERT_TRUE(processEventsUntil([&] { return connected(kServerA) && connected(kServerB); }));
  // Copied before closing, because the state's entry disappears with the connection and the handle
  // is needed to ask the library about it.
  const std::uint64_t handle = service->state().connections.find(kServerA)->value();
  ASSERT_EQ(standIn.openConnections(), 2);

  service->closeConnection(kServerA);
  // Closing finishes through the event loop, so both effects are waited for: the state's entry
  // goes, and the library answers -1 for the handle.
  ASSERT_TRUE(processEventsUntil(
      [&] { return !connected(kServerA) && standIn.objectCount(handle) == -1; }));
  EXPECT_EQ(standIn.openConnections(), 1);
  EXPECT_TRUE(connected(kServerB));

  // The service going closes the rest.
  service.reset();
  EXPECT_TRUE(standIn.waitForLiveObjects(0));
  EXPECT_EQ(standIn.openConnections(), 0);
}

// Twenty has to be more than kMaxOffers for anything to be pushed out. With a limit of n, all
// twenty pages are shown, 20 - n are closed again and n offers remain.
TEST_F(SignalingServiceTest, AFloodOfOffersKeepsOnlyTheNewestWithTheirPages) {
  Json messages = Json::array();
  for (int i = 0; i < 20; ++i) messages.push_back(offer());
  script({{"files", {textFile("x")}}, {"messages", messages}});
  make({kServerA}).setupSignalingConnection();
  ASSERT_TRUE(processEventsUntil([&] {
    // Each offer's file list comes before the next offer is accepted: every one is shown.
    return presenter->shown.size() == 20 &&
           presenter->closed.size() == 20 - SignalingService::kMaxOffers;
  }));
  // One connection and the controllers of the offers kept.
  EXPECT_TRUE(standIn.waitForLiveObjects(1 + int(SignalingService::kMaxOffers)));
  EXPECT_EQ(service->offers().size(), SignalingService::kMaxOffers);
}

TEST_F(SignalingServiceTest, NoPrivateKeyReachesTheLog) {
  // Starts capturing before the service exists, so that whatever is logged while it is built is
  // covered too.
  test::LogCapture log;
  // An accepted offer puts the private key to use and the garbled item takes an error path, so the
  // log is checked after both.
  script({{"files", {textFile("x")}},
          {"messages", {offer(), {{"streamError", "garbled"}}}},
          {"endStream", true}});
  make({kServerA});
  test::finishTask(service->runConnection(kServerA));
  // An empty log would satisfy the checks for absent text without proving anything.
  ASSERT_FALSE(test::capturedLog().isEmpty());
  EXPECT_TRUE(log.contains(QStringLiteral("[Signaling]")));
  // The first text is the label of a PEM key block, the second the marker from this device's own
  // context; a key logged without its label is still caught.
  EXPECT_FALSE(log.contains(QStringLiteral("PRIVATE KEY")));
  EXPECT_FALSE(log.contains(QStringLiteral("KEY-own")));
}

TEST(SignalingStatus, FollowsTheTableOfTheLibrarysStatuses) {
  // An absent status means none has arrived yet and reads as waiting, as do the steps before files
  // move. An error's text plays no part in the result.
  const std::vector<std::pair<std::optional<sb::RTCStatus>, SessionStatus>> table = {
      {std::nullopt, SessionStatus::waiting},
      {sb::RTCStatus{sb::RTCStatus::sdpExchanged{}}, SessionStatus::waiting},
      {sb::RTCStatus{sb::RTCStatus::connected{}}, SessionStatus::waiting},
      {sb::RTCStatus{sb::RTCStatus::pinRequired{}}, SessionStatus::waiting},
      {sb::RTCStatus{sb::RTCStatus::tooManyAttempts{}}, SessionStatus::tooManyAttempts},
      {sb::RTCStatus{sb::RTCStatus::declined{}}, SessionStatus::declined},
      {sb::RTCStatus{sb::RTCStatus::sending{}}, SessionStatus::sending},
      {sb::RTCStatus{sb::RTCStatus::finished{}}, SessionStatus::finished},
      {sb::RTCStatus{sb::RTCStatus::error{QStringLiteral("x")}}, SessionStatus::finishedWithErrors},
  };
  for (const auto& [status, expected] : table) {
    EXPECT_EQ(sessionStatusOf(status), expected)
        << (status ? sb::toString(*status).toStdString() : "absent");
  }
}

TEST(SignalingFiles, SizesThatDoNotFitASignedNumberAreRefused) {
  // The boundary lies between 2^63 - 1, the largest signed value, and 2^63. The last row, ~0, is
  // 2^64 - 1, which would turn into -1 if it were merely cast.
  const std::vector<std::pair<std::uint64_t, bool>> table = {
      {0, true}, {9223372036854775807ULL, true}, {9223372036854775808ULL, false}, {~0ULL, false}};
  for (const auto& [size, accepted] : table) {
    sb::FileDto file;
    file.id = QStringLiteral("f");
    file.fileName = QStringLiteral("a.bin");
    file.size = size;
    file.fileType = QStringLiteral("application/octet-stream");
    if (accepted) {
      // Cast back to unsigned so that both sides of the comparison have the same signedness.
      EXPECT_EQ(std::uint64_t(toSharedFileDto(file).size), size);
    } else {
      EXPECT_THROW(toSharedFileDto(file), std::invalid_argument) << size;
    }
  }
}

class SignalingDefaults : public test::SettingsFolderFixture {};

TEST_F(SignalingDefaults, WithNothingStoredThereIsOneSignalingAndOneStunServer) {
  const auto persistence = open();
  const SignalingState state = initialSignalingState(*persistence);
  ASSERT_EQ(state.signalingServers.size(), 1);
  // Only the scheme and the ending are checked, so the default host can change without touching
  // this test.
  EXPECT_TRUE(state.signalingServers[0].startsWith(QLatin1String("wss://")));
  EXPECT_TRUE(state.signalingServers[0].endsWith(QLatin1String("/v1/ws")));
  ASSERT_EQ(state.stunServers.size(), 1);
  EXPECT_TRUE(state.stunServers[0].startsWith(QLatin1String("stun:")));
  EXPECT_TRUE(state.stunServers[0].endsWith(QLatin1String(":5349")));
  // The initial state only names the servers; handles are added once a service connects.
  EXPECT_TRUE(state.connections.empty());
}

TEST_F(SignalingDefaults, StoredListsReplaceTheDefaults) {
  // The file must be written before open() reads the settings. Each list is stored as a string
  // that itself holds JSON, hence the raw literals.
  writeFile(locations.appDataFolder + QStringLiteral("/Skiffra/settings.json"),
            settings({{"sk_signaling_servers",
                       R"(["wss://one.invalid/v1/ws","wss://two.invalid/v1/ws"])"},
                      {"sk_stun_servers", R"([])"}}));
  const auto persistence = open();
  const SignalingState state = initialSignalingState(*persistence);
  EXPECT_EQ(state.signalingServers, (QStringList{QStringLiteral("wss://one.invalid/v1/ws"),
                                                 QStringLiteral("wss://two.invalid/v1/ws")}));
  // A stored empty list counts as a stored value: it gives no STUN servers and does not bring the
  // default back.
  EXPECT_TRUE(state.stunServers.isEmpty());
}

}  // namespace
}  // namespace bryndle
