/*
 * Runs NativeLib against the StandIn library, which answers from a JSON script, and checks what
 * crosses the boundary in both directions: decoded messages, errors, argument bytes and object
 * counts. A test first sets a script if it needs one, then makes a call and runs the event loop
 * until a stream is done or a handle becomes valid. Counts tie the tests together: handles on this
 * side hold one, an open connection's stream holds another, and waitForLiveObjects(0) shows that
 * all were given back. The script belongs to the library, not to a NativeLib, so it is cleared
 * after each test of the fixture.
 */
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <bit>
#include <memory>

#include "common/util/logger.h"
#include "signalling_bridge/native_abi.h"
#include "stand_in.h"

namespace bryndle::signalling_bridge {
namespace {

using test::collect;
using test::finish;
using test::StandIn;

// QByteArray::fromHex skips characters that are not hex digits, so the expected buffers can use
// spaces to set fields apart.
QByteArray fromHex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }

// Little-endian bytes of a number, worked out by hand for the expected buffers.
QByteArray littleEndian(std::uint64_t value, int size) {
  QByteArray bytes;
  // Takes the lowest byte first: 503 is 0x01F7, so with size 4 the result is f7 01 00 00. The size
  // may be at most 8, since a shift by 64 bits or more is undefined.
  for (int i = 0; i < size; ++i) bytes.append(char((value >> (8 * i)) & 0xFF));
  return bytes;
}
// The prefix counts UTF-8 bytes, not characters: "pk" becomes 02 00 00 00 70 6b, while an accented
// letter such as é adds two to the length.
QByteArray textBytes(const QByteArray& utf8) {
  return littleEndian(std::uint64_t(utf8.size()), 4) + utf8;
}

// The same id stands in kPeerJson and, as 16 raw bytes, in the expected arguments of acceptOffer,
// so all three have to change together.
constexpr const char* kPeerId = "6f1c0a52-8d44-4c1e-9a53-0b7e2f1d9c11";
constexpr const char* kPeerJson =
    R"({"id":"6f1c0a52-8d44-4c1e-9a53-0b7e2f1d9c11","alias":"Peer","version":"2.1",)"
    R"("deviceModel":"Pixel","deviceType":"mobile","fingerprint":"fp"})";

// What kPeerJson must decode to, field by field. Tests compare whole messages with this value.
ClientInfo peer() {
  return ClientInfo{QUuid::fromString(QLatin1String(kPeerId)),
                    QStringLiteral("Peer"),
                    QStringLiteral("2.1"),
                    QStringLiteral("Pixel"),
                    DeviceType::mobile,
                    QStringLiteral("fp")};
}

class NativeLibCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp also keeps the test body from running, so nothing is called when
    // the library could not be loaded.
    ASSERT_TRUE(standIn.ok()) << standIn.library.errorString().toStdString();
    lib_->init();
  }
  void TearDown() override { standIn.configure(nullptr); }

  // Has to run before the call whose answers it sets. A result other than 0 means the library did
  // not take the script, and the text is printed.
  void script(const QString& json) {
    ASSERT_EQ(standIn.configure(json.toUtf8().constData()), 0) << json.toStdString();
  }

  // Opens a connection whose onConnection callback keeps the handle in `connection`.
  std::shared_ptr<test::Collected<WsServerMessage>> open(
      std::shared_ptr<SkSignalingConnection> connection,
      QString privateKey = QStringLiteral("connection-key")) {
    // The callback runs after open() has returned, once events are processed, so it holds its own
    // copy of the shared pointer. Until then the handle behind it is not valid, which is what
    // tests wait on. The accented alias makes the byte length differ from the number of
    // characters.
    return collect(
        lib().connect(QStringLiteral("wss://signal.example/v1/ws"),
                      ProposingClientInfo{QStringLiteral("Ann \u00e9"), QStringLiteral("2.1"),
                                          QStringLiteral("Desk"), DeviceType::desktop},
                      privateKey, [connection](SkSignalingConnection handle) -> QCoro::Task<void> {
                        *connection = std::move(handle);
                        co_return;
                      }));
  }

  NativeLib& lib() { return *lib_; }

  StandIn standIn;
  // A pointer, so that a test can destroy the binding early while it still holds handles. Being
  // declared after standIn, it is otherwise destroyed before it.
  std::unique_ptr<NativeLib> lib_ = std::make_unique<NativeLib>();
};

// Derives the public key from the returned private key with OpenSSL and compares the PEM texts, so
// two well-formed keys that do not match would fail.
TEST_F(NativeLibCalls, GeneratesARealKeyPair) {
  const auto first = finish(lib().generateKeyPair());
  ASSERT_TRUE(first.value) << first.error.value_or(QString()).toStdString();
  const QByteArray privatePem = first.value->privateKey.toUtf8();
  // A BIO made this way reads the given memory without copying it, so privatePem has to live
  // longer than bio.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(privatePem.constData(), int(privatePem.size())), &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  ASSERT_NE(key, nullptr) << "the private key is no PEM key";
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  ASSERT_EQ(PEM_write_bio_PUBKEY(out.get(), key.get()), 1);
  // The pointer set below belongs to the BIO and must not be freed. The text has no terminating
  // zero, which is why the size is passed on.
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  EXPECT_EQ(QString::fromUtf8(data, size), first.value->publicKey)
      << "the two keys belong together";

  // A second pair has to differ, which rules out a fixed key.
  const auto second = finish(lib().generateKeyPair());
  ASSERT_TRUE(second.value);
  EXPECT_NE(second.value->privateKey, first.value->privateKey);
}

// One script makes both calls fail, and the errors come back by different ways: generateKeyPair
// fails its own task, while a failed connect reports on the message stream and then ends it.
TEST_F(NativeLibCalls, LibraryErrorsFailTheCallWithTheLibrarysText) {
  script(QStringLiteral(R"({"keyPairError":"no entropy","connectError":"server down"})"));
  const auto keyPair = finish(lib().generateKeyPair());
  ASSERT_TRUE(keyPair.error);
  EXPECT_TRUE(keyPair.callError);
  EXPECT_EQ(*keyPair.error, QStringLiteral("no entropy"));

  auto connection = std::make_shared<SkSignalingConnection>();
  auto messages = open(connection);
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return messages->done; }));
  EXPECT_EQ(messages->errors, QStringList{QStringLiteral("server down")});
  EXPECT_FALSE(connection->isValid()) << "no connection exists after a failed connect";
  EXPECT_TRUE(standIn.waitForLiveObjects(0));
}

// Mixes valid messages with four failures to show that a message that cannot be decoded becomes an
// error on the stream and does not end it.
TEST_F(NativeLibCalls, ServerMessagesReachTheMainThreadInOrder) {
  // The spaces that group the raw bytes are removed from the whole script at the end. That works
  // because none of its texts, the peer's included, contains one.
  script(
      QStringLiteral(R"({"helloEcho":true,"endStream":true,"messages":[)"
                     R"({"type":"join","peer":%1},)"
                     R"({"type":"left","peerId":"%2"},)"
                     R"({"raw":"09000000"},)"
                     R"({"raw":"03000000 0f000000 00112233445566778899aabbccddee"},)"
                     R"({"type":"update","peer":%1},)"
                     R"({"streamError":"socket-reset"},)"
                     R"({"raw":"01000000 10000000 00000000000000000000000000000000 01000000 ff"},)"
                     R"({"type":"error","code":503}]})")
          .arg(QLatin1String(kPeerJson), QLatin1String(kPeerId))
          .remove(QLatin1Char(' ')));
  auto connection = std::make_shared<SkSignalingConnection>();
  auto messages = open(connection);
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return messages->done; }));
  EXPECT_TRUE(messages->allOnMainThread);
  EXPECT_TRUE(connection->isValid()) << "onConnection ran before the stream ended";

  // Only the messages that could be decoded count here: the echo and four of the eight scripted
  // entries.
  ASSERT_EQ(messages->items.size(), 5u) << messages->events.join(QLatin1Char('\n')).toStdString();
  // The echo shows what the library read of this device's introduction.
  const auto* hello = std::get_if<WsServerMessage::hello>(&messages->items[0].value);
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->client.alias, QStringLiteral("Ann \u00e9"));
  EXPECT_EQ(hello->client.version, QStringLiteral("2.1"));
  EXPECT_EQ(hello->client.deviceModel, QStringLiteral("Desk"));
  EXPECT_EQ(hello->client.deviceType, DeviceType::desktop);
  EXPECT_TRUE(hello->peers.empty());
  EXPECT_EQ(messages->items[1], (WsServerMessage{WsServerMessage::join{peer()}}));
  EXPECT_EQ(messages->items[2], (WsServerMessage{WsServerMessage::left{peer().id}}));
  EXPECT_EQ(messages->items[3], (WsServerMessage{WsServerMessage::update{peer()}}));
  EXPECT_EQ(messages->items[4], (WsServerMessage{WsServerMessage::error{503}}));

  // Items and errors stand here in order of arrival: echo 0, join 1, left 2, unknown tag 3, short
  // id 4, update 5, stream error 6, bad text 7 and the error message 8.
  ASSERT_EQ(messages->events.size(), 9);
  EXPECT_TRUE(messages->events[3].contains(QLatin1String("Unknown WsServerMessage tag 9")));
  // The raw message gives its id a length of 0f000000, which is 15 bytes, one too few.
  EXPECT_TRUE(messages->events[4].contains(QLatin1String("not 16")));
  EXPECT_TRUE(messages->events[5].startsWith(QLatin1String("WsServerMessage.update(")));
  EXPECT_EQ(messages->events[6], QStringLiteral("error: socket-reset"));
  // The text in this message has length 1 and consists of the byte ff, which can never occur in
  // UTF-8.
  EXPECT_TRUE(messages->events[7].contains(QLatin1String("Malformed UTF-8")));
}

// Follows one offer from the server's message to the receiving controller, its statuses and its
// file list, then drops the handles and checks that each count falls as expected.
TEST_F(NativeLibCalls, OfferIsAcceptedWithStatusesAndFilesAndEveryCountGoesBack) {
  script(
      QStringLiteral(
          R"({"endStream":true,"messages":[{"type":"offer","peer":%1,"text1":"sdp","text2":"s"}],)"
          R"("statuses":["sdpExchanged","sending",{"error":"lost"},{"raw":"08000000"},"finished"],)"
          R"("files":[{"id":"f1","fileName":"note.txt","size":12,"fileType":"text/plain",)"
          R"("preview":"hello","metadata":{"modified":"2024-01-02T03:04:05Z"}}]})")
          .arg(QLatin1String(kPeerJson)));
  auto connection = std::make_shared<SkSignalingConnection>();
  auto messages = open(connection);
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return messages->done; }));
  ASSERT_TRUE(connection->isValid());
  // The stream has ended: only this side's count is left.
  ASSERT_TRUE(bryndle::test::processEventsUntil(
      [&] { return standIn.objectCount(connection->value()) == 1; }));
  ASSERT_EQ(messages->items.size(), 1u);
  const auto* offer = std::get_if<WsServerMessage::offer>(&messages->items[0].value);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->field0,
            (WsServerSdpMessage{peer(), QStringLiteral("sdp"), QStringLiteral("s")}));

  auto accepted = finish(connection->acceptOffer(offer->field0, QStringLiteral("device-key"),
                                                 {QStringLiteral("stun:stun.example:5349")}));
  ASSERT_TRUE(accepted.value) << accepted.error.value_or(QString()).toStdString();
  RtcReceiveController controller = *accepted.value;
  EXPECT_GT(controller.sizeHint(), 0);
  EXPECT_EQ(standIn.objectCount(controller.value()), 1);

  auto statuses = collect(controller.listenStatus());
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return statuses->done; }));
  EXPECT_TRUE(statuses->allOnMainThread);
  // The raw status 08000000 is the little-endian number 8, one past the last valid tag. It appears
  // as an error in its place, and "finished" still arrives after it.
  EXPECT_EQ(
      statuses->events,
      (QStringList{QStringLiteral("RTCStatus.sdpExchanged()"),
                   QStringLiteral("RTCStatus.sending()"), QStringLiteral("RTCStatus.error(lost)"),
                   QStringLiteral("error: Unknown RTCStatus tag 8 at offset 0, expected 0..7"),
                   QStringLiteral("RTCStatus.finished()")}));

  const auto files = finish(controller.listenFiles());
  ASSERT_TRUE(files.value) << files.error.value_or(QString()).toStdString();
  ASSERT_EQ(files.value->size(), 1u);
  // The two std::nullopt fields are the ones the script leaves out of the file entry.
  EXPECT_EQ(files.value->front(),
            (FileDto{QStringLiteral("f1"), QStringLiteral("note.txt"), 12,
                     QStringLiteral("text/plain"), std::nullopt, QStringLiteral("hello"),
                     FileMetadata{QStringLiteral("2024-01-02T03:04:05Z"), std::nullopt}}));

  // Copies share one count; the borrowed counts of the calls have all come back.
  {
    RtcReceiveController copy = controller;
    EXPECT_TRUE(
        bryndle::test::processEventsUntil([&] { return standIn.objectCount(copy.value()) == 1; }));
  }
  // The two objects are the connection and the controller; copies of a handle add none.
  EXPECT_EQ(standIn.liveObjects(), 2);
  // Kept aside because the count is asked for once more after the handles holding this value are
  // gone.
  const auto controllerValue = controller.value();
  // This handle and accepted.value are copies on one count, so both have to go before the object
  // is released. The library then answers -1 for its value.
  controller = RtcReceiveController();
  accepted.value.reset();
  EXPECT_EQ(standIn.objectCount(controllerValue), -1);
  *connection = SkSignalingConnection();
  EXPECT_TRUE(standIn.waitForLiveObjects(0));
}

// Compares the whole argument buffer byte for byte, so a field that is swapped, missing or added
// shows up.
TEST_F(NativeLibCalls, AcceptOfferSendsItsArgumentsInWireOrderEndingWithTwoAbsentValues) {
  script(QStringLiteral(R"({"recordArguments":true})"));
  auto connection = std::make_shared<SkSignalingConnection>();
  auto messages = open(connection);
  // The script does not end the stream, so waiting for done would not finish; the valid handle is
  // the sign that acceptOffer can be called.
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return connection->isValid(); }));
  // The second text is a null QString. It travels like an empty one, as the length 00000000 with
  // no bytes after it.
  const WsServerSdpMessage offer{peer(), QStringLiteral("a"), QString()};
  const auto accepted =
      finish(connection->acceptOffer(offer, QStringLiteral("k"), {QStringLiteral("stun:a")}));
  ASSERT_TRUE(accepted.value) << accepted.error.value_or(QString()).toStdString();
  if constexpr (std::endian::native != std::endian::little)
    GTEST_SKIP() << "vectors are little-endian";

  // Numbers are little-endian. A list starts with a four-byte count and a text with its four-byte
  // length, so "stun:a" is 06000000 and six bytes. An optional field has a one-byte flag in front:
  // 01 05000000 is a present model of five letters, and 01 00000000 a present device type with
  // index 0.
  const QByteArray expected =
      littleEndian(connection->value(), 8) +                  // the connection, borrowed
      fromHex("01000000 06000000 7374756e3a61") +             // STUN servers
      fromHex("10000000 6f1c0a528d444c1e9a530b7e2f1d9c11") +  // peer id
      fromHex(
          "04000000 50656572  03000000 322e31  01 05000000 506978656c  01 00000000"
          "02000000 6670") +              // alias .. fingerprint
      fromHex("01000000 61  00000000") +  // text1, text2
      fromHex("01000000 6b") +            // private key
      fromHex("00 00");                   // the two absent options
  EXPECT_EQ(standIn.lastArguments(BRYNDLE_FN_ACCEPT_OFFER).toHex(' '), expected.toHex(' '));
  EXPECT_EQ(standIn.lastArguments(BRYNDLE_FN_ACCEPT_OFFER).right(2), fromHex("0000"));
}

// The buffer has three parts: the sink's port, the fixed arguments and the callback's number. Port
// and callback number are not known beforehand, so only the middle is compared byte for byte.
TEST_F(NativeLibCalls, ConnectSendsItsArgumentsInWireOrder) {
  script(QStringLiteral(R"({"recordArguments":true})"));
  auto connection = std::make_shared<SkSignalingConnection>();
  auto messages = open(connection, QStringLiteral("pk"));
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return connection->isValid(); }));
  if constexpr (std::endian::native != std::endian::little)
    GTEST_SKIP() << "vectors are little-endian";
  const QByteArray sent = standIn.lastArguments(BRYNDLE_FN_CONNECT);

  // The sink: the port number as decimal text.
  ASSERT_GE(sent.size(), 4);
  // One byte is enough for the length, as a 64-bit number has at most 20 characters in decimal.
  // The cast keeps a byte above 127 from turning negative, and the comparison below shows that the
  // other three length bytes are zero.
  const int sinkLength = int(std::uint8_t(sent[0]));
  const QByteArray sink = sent.mid(4, sinkLength);
  bool isNumber = false;
  EXPECT_GT(sink.toLongLong(&isNumber), 0);
  EXPECT_TRUE(isNumber);
  EXPECT_EQ(sent.left(4), littleEndian(std::uint64_t(sinkLength), 4));

  // The alias "Ann é" takes six bytes, as é is c3 a9. Desktop is sent as index 1, after the flag
  // that says the value is present.
  const QByteArray expectedMiddle =
      textBytes("wss://signal.example/v1/ws") +
      fromHex("06000000 416e6e20c3a9  03000000 322e31  01 04000000 4465736b  01 01000000") +
      fromHex("02000000 706b");
  EXPECT_EQ(sent.mid(4 + sinkLength, expectedMiddle.size()).toHex(' '), expectedMiddle.toHex(' '));
  // Then the host callback's number, a signed 64-bit value, and nothing after it.
  EXPECT_EQ(sent.size(), 4 + sinkLength + expectedMiddle.size() + 8);
}

// The script asks for an echo, so there is a message that could arrive. With the callback failing
// it must not be reported: the stream gives one error and ends, and the handle passed to the
// callback gives its count back.
TEST_F(NativeLibCalls, FailingOnConnectionEndsTheConnection) {
  script(QStringLiteral(R"({"helloEcho":true})"));
  auto messages = collect(lib().connect(
      QStringLiteral("wss://s/v1/ws"),
      ProposingClientInfo{QStringLiteral("A"), QStringLiteral("2.1"), std::nullopt, std::nullopt},
      QStringLiteral("k"), [](SkSignalingConnection) -> QCoro::Task<void> {
        // The co_return after the throw is never reached but makes the lambda a coroutine, so the
        // exception is kept in the returned task and does not leave the call directly.
        throw std::runtime_error("no room for it");
        co_return;
      }));
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return messages->done; }));
  EXPECT_TRUE(messages->items.empty()) << "nothing is reported on a connection the host refused";
  ASSERT_EQ(messages->errors.size(), 1);
  EXPECT_TRUE(messages->errors[0].contains(QLatin1String("no room for it\n\n")));
  EXPECT_TRUE(standIn.waitForLiveObjects(0));
}

// The error text has two parts, the message and a trace, with a blank line between them. The trace
// differs between builds and platforms, so it only has to be there.
TEST_F(NativeLibCalls, AFailedCallbackReportsWhereItFailed) {
  auto messages = collect(lib().connect(
      QStringLiteral("wss://s/v1/ws"),
      ProposingClientInfo{QStringLiteral("A"), QStringLiteral("2.1"), std::nullopt, std::nullopt},
      QStringLiteral("k"), [](SkSignalingConnection) -> QCoro::Task<void> {
        throw TracedError(QStringLiteral("state is gone"));
        co_return;
      }));
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return messages->done; }));
  ASSERT_EQ(messages->errors.size(), 1);
  const QString error = messages->errors[0];
  const qsizetype split = error.indexOf(QLatin1String("state is gone\n\n"));
  ASSERT_GE(split, 0) << error.toStdString();
  // The 15 skipped characters are the 13 of "state is gone" and the two line breaks.
  EXPECT_FALSE(error.mid(split + 15).trimmed().isEmpty())
      << "the stack trace follows the blank line";
}

TEST_F(NativeLibCalls, OpenStreamsEndWhenTheLibraryEndsThem) {
  auto connection = std::make_shared<SkSignalingConnection>();
  auto messages = open(connection);
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return connection->isValid(); }));
  // Events already waiting are handled first, so the next check shows that the stream is really
  // open and not just late in reporting its end.
  bryndle::test::drainEvents();
  EXPECT_FALSE(messages->done) << "without a script the connection stays open and silent";
  // One count is held by the handle here, the other by the open stream in the library. The second
  // is given back after the stream ends, which may take a moment, hence the wait further down.
  EXPECT_EQ(standIn.objectCount(connection->value()), 2);
  EXPECT_EQ(standIn.endConnections(), 1);
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return messages->done; }));
  EXPECT_TRUE(messages->items.empty());
  EXPECT_TRUE(bryndle::test::processEventsUntil(
      [&] { return standIn.objectCount(connection->value()) == 1; }));
  *connection = SkSignalingConnection();
  EXPECT_TRUE(standIn.waitForLiveObjects(0));
}

TEST_F(NativeLibCalls, HandlesOutliveTheBindingAndStillGiveTheirCountsBack) {
  auto connection = std::make_shared<SkSignalingConnection>();
  auto messages = open(connection);
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return connection->isValid(); }));
  // Destroying the binding ends the open stream. The handle stays valid, but calls through it are
  // refused, and dropping it must still reach the library.
  lib_.reset();
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return messages->done; }));
  const auto refused = finish(connection->acceptOffer({}, QStringLiteral("k"), {}));
  ASSERT_TRUE(refused.error);
  EXPECT_TRUE(refused.error->contains(QLatin1String("not initialised")));
  // Only the handle's own count is left, so the refused call kept none.
  EXPECT_EQ(standIn.objectCount(connection->value()), 1);
  *connection = SkSignalingConnection();
  EXPECT_TRUE(standIn.waitForLiveObjects(0));
}

// The sink is passed as a plain function, which holds no state of its own, so the lines gather in
// a list outside the test.
QStringList capturedLog;
void captureLog(const QString& text) { capturedLog.push_back(text); }

TEST_F(NativeLibCalls, PrivateKeysNeverReachTheLog) {
  // With every level on, the most detailed lines are captured too. Level and sink are set before
  // the first key is made, so its creation is covered as well.
  initLogger(LogLevel::All);
  setLogSink(&captureLog);
  script(QStringLiteral(R"({"endStream":true,"messages":[{"type":"offer","peer":%1}]})")
             .arg(QLatin1String(kPeerJson)));
  const auto pair = finish(lib().generateKeyPair());
  ASSERT_TRUE(pair.value);
  auto connection = std::make_shared<SkSignalingConnection>();
  // The generated key is also the connection key here, so one search of the log covers both its
  // creation and its use. The device key is a separate text that is easy to find.
  auto messages = open(connection, pair.value->privateKey);
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return messages->done; }));
  ASSERT_EQ(messages->items.size(), 1u);
  const auto& offer = std::get<WsServerMessage::offer>(messages->items[0].value).field0;
  const auto accepted = finish(connection->acceptOffer(offer, QStringLiteral("DEVICE-SECRET"), {}));
  ASSERT_TRUE(accepted.value);
  setLogSink(nullptr);
  const QString log = capturedLog.join(QLatin1Char('\n'));
  EXPECT_FALSE(log.contains(pair.value->privateKey));
  EXPECT_FALSE(log.contains(QLatin1String("DEVICE-SECRET")));
  // The text form of a pair is checked on its own, because the calls above need not have logged
  // the pair at all.
  EXPECT_FALSE(toString(*pair.value).contains(pair.value->privateKey));
}

// Scripted runs of the program point the stand-in at a file.
TEST(NativeLibScript, ScriptFileFromTheEnvironmentSetsTheMessages) {
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  file.write(QStringLiteral(R"({"endStream":true,"messages":[{"type":"join","peer":%1}]})")
                 .arg(QLatin1String(kPeerJson))
                 .toUtf8());
  // Closing writes the buffered script out. The file stays on disk until the object is destroyed
  // at the end of the test.
  file.close();
  // Has to be set before init(). It is removed straight after, so the script must have been read
  // by the time connect() is called, and later tests in this process do not see the variable.
  qputenv(BRYNDLE_STUB_SCRIPT_ENV, file.fileName().toLocal8Bit());
  NativeLib lib;
  lib.init();
  qunsetenv(BRYNDLE_STUB_SCRIPT_ENV);
  auto messages =
      collect(lib.connect(QStringLiteral("wss://s/v1/ws"), {}, QStringLiteral("k"),
                          [](SkSignalingConnection) -> QCoro::Task<void> { co_return; }));
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return messages->done; }));
  EXPECT_EQ(messages->items,
            std::vector<WsServerMessage>{WsServerMessage{WsServerMessage::join{peer()}}});
}

}  // namespace
}  // namespace bryndle::signalling_bridge
