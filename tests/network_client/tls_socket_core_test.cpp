#include "common/http/tls_socket_core.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "common/http/client_tls_context.h"
#include "common/http/server_tls_context.h"
#include "test_identity.h"

namespace bryndle {
namespace {

using Step = TlsSocketCore::Step;

// Two cores on the ends of a socket pair, driven by hand on one thread: what the client's
// connections and the server's sockets rely on, without the event loop.
class TlsSocketCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::array<int, 2> ends{};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends.data()), 0);
    client.adopt(ends[0]);
    server.adopt(ends[1]);
  }

  // Steps both handshakes in turn until both are done; false when one fails or it takes
  // longer than a handshake ever does.
  bool shakeHands() {
    const ClientTlsContext clientTls(test::clientIdentity().certificatePem,
                                     test::clientIdentity().privateKeyPem);
    const ServerTlsContext serverTls(test::serverIdentity().privateKeyPem,
                                     test::serverIdentity().certificatePem);
    if (!client.startSession(clientTls.handle(), /*server=*/false) ||
        !server.startSession(serverTls.handle(), /*server=*/true)) {
      return false;
    }
    Step clientStep = Step::wantsRead;
    Step serverStep = Step::wantsRead;
    for (int turn = 0; turn < 100; ++turn) {
      if (clientStep != Step::moved) clientStep = client.continueHandshake();
      if (serverStep != Step::moved) serverStep = server.continueHandshake();
      if (clientStep == Step::failed || serverStep == Step::failed) return false;
      if (clientStep == Step::moved && serverStep == Step::moved) return true;
    }
    return false;
  }

  static QByteArray readAll(TlsSocketCore& core, Step& last) {
    QByteArray bytes;
    std::array<char, 256> buffer{};
    for (int turn = 0; turn < 100; ++turn) {
      qint64 got = 0;
      last = core.read(buffer.data(), buffer.size(), got);
      bytes.append(buffer.data(), got);
      if (last != Step::moved) break;
    }
    return bytes;
  }

  TlsSocketCore client;
  TlsSocketCore server;
};

TEST_F(TlsSocketCoreTest, CarriesBytesBothWaysOverTlsAndEndsOnTheClosingWord) {
  ASSERT_TRUE(shakeHands());
  EXPECT_FALSE(server.peerCertificateDer().isEmpty());
  EXPECT_FALSE(client.peerCertificateDer().isEmpty());
  // Past the handshake the client has read nothing of the stream: its session tickets aside,
  // it is quiet.
  EXPECT_TRUE(client.isQuiet());

  qint64 sent = 0;
  ASSERT_EQ(client.write("request", 7, sent), Step::moved);
  EXPECT_EQ(sent, 7);
  Step last = Step::moved;
  EXPECT_EQ(readAll(server, last), QByteArray("request"));
  EXPECT_EQ(last, Step::wantsRead);
  ASSERT_EQ(server.write("answer", 6, sent), Step::moved);
  EXPECT_EQ(readAll(client, last), QByteArray("answer"));
  EXPECT_EQ(last, Step::wantsRead);

  server.sayGoodbye();
  server.close(/*reset=*/false);
  EXPECT_EQ(readAll(client, last), QByteArray());
  EXPECT_EQ(last, Step::ended);
  EXPECT_TRUE(client.peerEnded());
}

TEST_F(TlsSocketCoreTest, AWriteToAPeerGoneAwayLeavesItsLastWordsReadable) {
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "TLS" : "plain");
    if (tls) {
      SetUp();
      ASSERT_TRUE(shakeHands());
    }
    qint64 sent = 0;
    ASSERT_EQ(server.write("refused", 7, sent), Step::moved);
    server.close(/*reset=*/false);
    // The write meets the closed end, yet what the peer said before it left is still read.
    EXPECT_EQ(client.write("body", 4, sent), Step::ended);
    EXPECT_FALSE(client.sessionBroken());
    Step last = Step::moved;
    EXPECT_EQ(readAll(client, last), QByteArray("refused"));
    EXPECT_EQ(last, Step::ended);
    client.close(/*reset=*/false);
  }
}

TEST_F(TlsSocketCoreTest, AHandshakeWithAPeerThatLeftEndsAndBreaksTheSession) {
  const ClientTlsContext clientTls(test::clientIdentity().certificatePem,
                                   test::clientIdentity().privateKeyPem);
  ASSERT_TRUE(client.startSession(clientTls.handle(), /*server=*/false));
  server.close(/*reset=*/false);
  EXPECT_EQ(client.continueHandshake(), Step::ended);
  EXPECT_TRUE(client.sessionBroken());
  qint64 got = 0;
  char byte = 0;
  EXPECT_EQ(client.read(&byte, 1, got), Step::failed);
}

TEST_F(TlsSocketCoreTest, AHandshakeWithAPeerThatSpeaksNoTlsFails) {
  const ClientTlsContext clientTls(test::clientIdentity().certificatePem,
                                   test::clientIdentity().privateKeyPem);
  ASSERT_TRUE(client.startSession(clientTls.handle(), /*server=*/false));
  EXPECT_EQ(client.continueHandshake(), Step::wantsRead);
  qint64 sent = 0;
  const QByteArray garbage(512, 'x');
  ASSERT_EQ(server.write(garbage.constData(), garbage.size(), sent), Step::moved);
  EXPECT_EQ(client.continueHandshake(), Step::failed);
  EXPECT_TRUE(client.faultIsTls());
  EXPECT_TRUE(client.faultText().startsWith(QStringLiteral("Error during SSL handshake: ")));
  EXPECT_TRUE(client.sessionBroken());
}

}  // namespace
}  // namespace bryndle
