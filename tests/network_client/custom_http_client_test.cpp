/*
 * Runs uploads, a GET and a POST through the client and checks both ends: how the client's task
 * finished and what the peer received. The fixture's TLS server is the usual peer; a bare
 * QTcpServer replaces it where the peer must answer early, reset the connection or listen on IPv6.
 * Each test waits for the task with awaitTask before it reads the server's records. Failures come
 * back as exceptions held in the outcome, and HttpFailureKind tells one cause from another.
 */
#include "common/http/custom_http_client.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

#include "custom_http_client_fixture.h"

namespace bryndle {
namespace {

using namespace custom_client_test;

TEST_F(CustomHttpClientTest, StreamsAFileWithItsLengthQueryInOrderAndRisingProgress) {
  // The 17 extra bytes make 3145745, which is no multiple of a power-of-two chunk, so the end of
  // the file has to go out as a short piece.
  const QByteArray content = randomBytes(3 * 1024 * 1024 + 17);
  const QString path = writeFile(QStringLiteral("photo.jpg"), content);
  std::vector<double> progress;
  const auto outcome = awaitTask(client()->postStream(
      server.url(QStringLiteral("/api/skiffra/v2/upload")), kUploadQuery,
      uploadHeaders(content.size()), openFile(path), CustomCancelToken(),
      [&](double ratio) { progress.push_back(ratio); }, serverIdentity().fingerprint));
  ASSERT_TRUE(outcome->done);
  ASSERT_FALSE(outcome->error);

  ASSERT_EQ(server.requests().size(), 1);
  const ReceivedRequest& received = server.requests()[0];
  // The parameters keep the order of the list, and the values are escaped: "s 1" becomes s%201,
  // "f&1" becomes f%261 and "t+1" becomes t%2B1.
  EXPECT_EQ(received.target,
            QByteArrayLiteral("/api/skiffra/v2/upload?sessionId=s%201&fileId=f%261&token=t%2B1"));
  EXPECT_EQ(received.header("Content-Length"), QByteArray::number(content.size()));
  EXPECT_EQ(received.header("Content-Type"), QByteArrayLiteral("application/octet-stream"));
  // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing megabytes of binary data.
  EXPECT_TRUE(received.body == content);
  ASSERT_FALSE(progress.empty());
  // Equal neighbours pass this check, so progress may repeat a value but must not fall back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(CustomHttpClientTest, SendsAnEmptyFileWithLengthZero) {
  const QString path = writeFile(QStringLiteral("empty.txt"), {});
  const auto outcome =
      awaitTask(client()->postStream(server.url(QStringLiteral("/upload")), {}, uploadHeaders(0),
                                     openFile(path), CustomCancelToken(), nullptr, std::nullopt));
  ASSERT_FALSE(outcome->error);
  ASSERT_EQ(server.requests().size(), 1);
  // The zero has to be sent explicitly; leaving the header out for an empty body would fail here.
  EXPECT_EQ(server.requests()[0].header("Content-Length"), QByteArrayLiteral("0"));
}

TEST_F(CustomHttpClientTest, UploadToAPeerWithAnotherFingerprintSendsNoByte) {
  // The content is 12 bytes, as the headers below declare, so a length mismatch cannot be what
  // stops this upload.
  const QString path = writeFile(QStringLiteral("secret.txt"), QByteArrayLiteral("private data"));
  const auto outcome = awaitTask(client()->postStream(
      server.url(QStringLiteral("/upload")), kUploadQuery, uploadHeaders(12), openFile(path),
      CustomCancelToken(), nullptr, strangerIdentity().fingerprint));
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::tls);
  // Together with the failure kind, this shows that the fingerprint is compared before the request
  // is written, not once data is already on its way.
  EXPECT_EQ(server.bytesReceived(), 0);
}

TEST_F(CustomHttpClientTest, CancellingARunningUploadFailsItAsCancelled) {
  // With the server not reading, 64 MiB cannot drain away, so the upload is still under way when
  // the cancel comes.
  server.setStallReading(true);
  const QString path = sparseFile(QStringLiteral("big.bin"), 64 * 1024 * 1024);
  CustomCancelToken token;
  bool cancelled = false;
  const auto outcome = awaitTask(client()->postStream(
      server.url(QStringLiteral("/upload")), {}, uploadHeaders(64 * 1024 * 1024), openFile(path),
      token,
      [&](double ratio) {
        // Waits for a ratio above zero so that the cancel falls within the body. The flag keeps
        // later progress reports from cancelling again.
        if (ratio > 0 && !cancelled) {
          cancelled = true;
          token.cancel();
          token.cancel();  // a second cancel changes nothing
        }
      },
      std::nullopt));
  ASSERT_TRUE(outcome->done);
  ASSERT_TRUE(cancelled);
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::cancelled);
}

TEST_F(CustomHttpClientTest, CancelBeforeTheStartIsKept) {
  const QString path = writeFile(QStringLiteral("a.txt"), QByteArrayLiteral("abc"));
  CustomCancelToken token;
  // No upload is listening to the token yet, so it must remember the cancel as a state; a mere
  // signal would be lost and the file would be sent.
  token.cancel();
  const auto outcome =
      awaitTask(client()->postStream(server.url(QStringLiteral("/upload")), {}, uploadHeaders(3),
                                     openFile(path), token, nullptr, std::nullopt));
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::cancelled);
  EXPECT_EQ(server.bytesReceived(), 0);
}

TEST_F(CustomHttpClientTest, RefusesABodyWhoseLengthDiffersFromContentLength) {
  // The file holds 3 bytes while the headers promise 10. Sending it would leave the server waiting
  // for 7 bytes that never come.
  const QString path = writeFile(QStringLiteral("short.txt"), QByteArrayLiteral("abc"));
  const auto outcome =
      awaitTask(client()->postStream(server.url(QStringLiteral("/upload")), {}, uploadHeaders(10),
                                     openFile(path), CustomCancelToken(), nullptr, std::nullopt));
  // A wrong length is the caller's mistake, so it is an invalid_argument and not an HttpException.
  // It has to arrive through the task's outcome, not as a throw from the call itself.
  EXPECT_TRUE(outcome->errorAs<std::invalid_argument>());
  EXPECT_EQ(server.bytesReceived(), 0);
}

TEST_F(CustomHttpClientTest, StreamsBytesGivenInMemory) {
  // The upload accepts any readable QIODevice, not just a file. The data is set before opening
  // because QBuffer ignores setData while it is open.
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(QByteArrayLiteral("hello"));
  buffer->open(QIODevice::ReadOnly);
  const auto outcome = awaitTask(client()->postStream(server.url(QStringLiteral("/upload")), {},
                                                      uploadHeaders(5), std::move(buffer),
                                                      CustomCancelToken(), nullptr, std::nullopt));
  ASSERT_FALSE(outcome->error);
  EXPECT_EQ(server.requests()[0].body, QByteArrayLiteral("hello"));
}

// A peer that answers as soon as the request's head has arrived and then, as a careful server
// does, ends its side of the connection but keeps reading (so that its close is no reset
// that could destroy the answer). With an empty answer it resets the connection instead.
struct EarlyPeerCase {
  const char* name;
  QByteArray answer;
  // No value means that the upload must succeed.
  std::optional<HttpFailureKind> failure;
  // Stays 0 for failures that carry no HTTP status, and is compared in those cases too.
  int status = 0;
};

class EarlyPeer : public CustomHttpClientTest,
                  public ::testing::WithParamInterface<EarlyPeerCase> {};

// The upload is far from done when the peer reacts, so the client has to notice an answer or a
// reset while it is still writing. An answer already received must win over the unfinished body:
// the 403 case has to report status 403, not a broken connection.
TEST_P(EarlyPeer, TheUploadEndsWithWhatThePeerDidMidBody) {
  const EarlyPeerCase& c = GetParam();
  QTcpServer peer;
  ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&peer, &c] {
    QTcpSocket* socket = peer.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &c] {
      // Reading comes before the check below so that later parts of the body are drained too,
      // instead of piling up in the socket's buffer.
      socket->readAll();
      // readyRead fires many times during a large body; the property, kept on the socket itself,
      // limits the answer to one.
      if (socket->property("answered").toBool()) return;
      socket->setProperty("answered", true);
      if (c.answer.isEmpty()) {
        socket->abort();
        return;
      }
      socket->write(c.answer);
      // write() only queues the bytes inside QTcpSocket. They must reach the system before the
      // sending side is shut down, since nothing can be sent after that.
      socket->flush();
      ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    });
  });
  // Much more than socket buffers usually hold, so the client cannot have handed over the whole
  // body before the peer answers.
  const qint64 size = 64 * 1024 * 1024;
  const QString path = sparseFile(QStringLiteral("big.bin"), size);
  // Plain http, because QTcpServer does not speak TLS.
  QUrl url(QStringLiteral("http://127.0.0.1/upload"));
  url.setPort(peer.serverPort());
  const auto outcome = awaitTask(client()->postStream(url, {}, uploadHeaders(size), openFile(path),
                                                      CustomCancelToken(), nullptr, std::nullopt));
  ASSERT_TRUE(outcome->done);
  if (!c.failure) {
    EXPECT_FALSE(outcome->error);
    return;
  }
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), *c.failure) << failure->message().toStdString();
  EXPECT_EQ(failure->statusCode(), c.status);
}

// The 403 answer has a body of exactly 27 bytes, as its header says. The 200 answer gives no
// length, so its body ends where the peer ends its sending side, and that must count as a complete
// answer. A first line that is not HTTP is reported as a connection failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyPeer,
    ::testing::Values(
        EarlyPeerCase{
            "RefusesWithAStatus",
            "HTTP/1.1 403 Forbidden\r\nContent-Length: 27\r\n\r\n{\"message\":\"Invalid token\"}",
            HttpFailureKind::status, 403},
        EarlyPeerCase{"AcceptsWithoutALength", "HTTP/1.1 200 OK\r\n\r\n{}", std::nullopt},
        EarlyPeerCase{"ClosesWithoutAWord", "", HttpFailureKind::connection},
        EarlyPeerCase{"AnswersGarbage", "SSH-2.0-OpenSSH\r\n\r\n", HttpFailureKind::connection}),
    [](const auto& info) { return std::string(info.param.name); });

// The 3 bytes are quickly sent, so the 300 ms run out while waiting for the answer: the timeout
// covers that wait and not just connecting or sending.
TEST_F(CustomHttpClientTest, AnUploadThatIsNeverAnsweredTimesOut) {
  server.setHandler([](const ReceivedRequest&) { return TestResponse{.never = true}; });
  const QString path = writeFile(QStringLiteral("a.txt"), QByteArrayLiteral("abc"));
  const auto outcome = awaitTask(
      client(300ms)->postStream(server.url(QStringLiteral("/upload")), {}, uploadHeaders(3),
                                openFile(path), CustomCancelToken(), nullptr, std::nullopt));
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::timeout);
}

TEST_F(CustomHttpClientTest, AnUploadToNobodyFailsToConnect) {
  // A port that was in use a moment ago and has been given up. The inner block destroys its server
  // before the client connects, so nobody listens there any more.
  quint16 closedPort = 0;
  {
    TestHttpServer gone(&serverIdentity());
    closedPort = gone.port();
  }
  QUrl url(QStringLiteral("https://127.0.0.1/upload"));
  url.setPort(closedPort);
  const QString path = writeFile(QStringLiteral("a.txt"), QByteArrayLiteral("abc"));
  const auto outcome = awaitTask(client()->postStream(url, {}, uploadHeaders(3), openFile(path),
                                                      CustomCancelToken(), nullptr, std::nullopt));
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::connection);
}

TEST_F(CustomHttpClientTest, AnUploadToAnIpv6PeerNamesItInBrackets) {
  QTcpServer peer;
  // Some machines have no IPv6 loopback; the test is skipped there, not failed.
  if (!peer.listen(QHostAddress::LocalHostIPv6, 0)) GTEST_SKIP() << "no IPv6 loopback here";
  QByteArray head;
  QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&peer, &head] {
    QTcpSocket* socket = peer.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &head] {
      // The request may arrive in several pieces, so they are collected, and the answer waits
      // until the blank line and the whole body "abc" are there.
      head += socket->readAll();
      if (!head.contains("\r\n\r\nabc")) return;
      socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    });
  });
  QUrl url(QStringLiteral("http://[::1]/upload"));
  url.setPort(peer.serverPort());
  const QString path = writeFile(QStringLiteral("a.txt"), QByteArrayLiteral("abc"));
  const auto outcome = awaitTask(client()->postStream(url, {}, uploadHeaders(3), openFile(path),
                                                      CustomCancelToken(), nullptr, std::nullopt));
  ASSERT_FALSE(outcome->error);
  // The line breaks on both sides make this match a complete header line. Without the brackets,
  // the colons of the address would run into the one before the port.
  EXPECT_TRUE(head.contains("\r\nHost: [::1]:" + QByteArray::number(peer.serverPort()) + "\r\n"))
      << head.left(300).toStdString();
}

TEST_F(CustomHttpClientTest, AnUploadAnswerTooLargeForAnUploadFails) {
  server.setHandler([](const ReceivedRequest&) {
    // The answer is otherwise a good one, so the failure comes from the client's own limit. The
    // test shows only that 2 MiB is over it, not where it lies.
    return TestResponse{.body = QByteArray(2 * 1024 * 1024, 'x')};
  });
  const QString path = writeFile(QStringLiteral("a.txt"), QByteArrayLiteral("abc"));
  const auto outcome =
      awaitTask(client()->postStream(server.url(QStringLiteral("/upload")), {}, uploadHeaders(3),
                                     openFile(path), CustomCancelToken(), nullptr, std::nullopt));
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::connection);
}

TEST_F(CustomHttpClientTest, GetSendsQueryAndAnswersText) {
  // The outcome must hold this body as it was sent: the client returns text and leaves the parsing
  // to its caller.
  server.setHandler(
      [](const ReceivedRequest&) { return TestResponse{.body = "{\"alias\":\"A\"}"}; });
  const auto outcome = awaitTask(
      client()->get(server.url(QStringLiteral("/api/skiffra/v1/info")),
                    {{QStringLiteral("fingerprint"), QStringLiteral("ABC")}}, std::nullopt));
  ASSERT_TRUE(outcome->value);
  EXPECT_EQ(*outcome->value, QStringLiteral("{\"alias\":\"A\"}"));
  EXPECT_EQ(server.requests()[0].method, QByteArrayLiteral("GET"));
  EXPECT_EQ(server.requests()[0].target, QByteArrayLiteral("/api/skiffra/v1/info?fingerprint=ABC"));
}

TEST_F(CustomHttpClientTest, PostSendsOrderedJsonWithoutQuery) {
  // ordered_json writes its keys in the order they were added, so the body can be compared byte
  // for byte below, in compact form without spaces.
  nlohmann::ordered_json body;
  body["alias"] = "Zebra";
  body["version"] = "2.1";
  const auto outcome = awaitTask(client()->post(server.url(QStringLiteral("/api/register")), body,
                                                serverIdentity().fingerprint));
  ASSERT_TRUE(outcome->value);
  const ReceivedRequest& received = server.requests()[0];
  // An exact match, so not even a bare question mark may follow the path.
  EXPECT_EQ(received.target, QByteArrayLiteral("/api/register"));
  EXPECT_EQ(received.body, QByteArrayLiteral("{\"alias\":\"Zebra\",\"version\":\"2.1\"}"));
  EXPECT_EQ(received.header("Content-Type"), QByteArrayLiteral("application/json"));
}

// The timeout given when the client is created governs plain requests as well as uploads.
TEST_F(CustomHttpClientTest, ShortClientFailsAfterItsTimeout) {
  server.setHandler([](const ReceivedRequest&) { return TestResponse{.never = true}; });
  const auto outcome =
      awaitTask(client(300ms)->get(server.url(QStringLiteral("/api/skiffra/v1/info")), {}, {}));
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::timeout);
}

}  // namespace
}  // namespace bryndle
