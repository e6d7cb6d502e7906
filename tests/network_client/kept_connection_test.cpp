#include <gtest/gtest.h>

#include <optional>

#include "custom_http_client_fixture.h"

namespace bryndle {
namespace {

using namespace custom_client_test;

// Kept connections: a run of uploads to one peer rides one connection, whatever the peer
// does between or during them costs at most that upload's second try on a new connection,
// and each upload gets its own answer.
class KeptConnectionTest : public CustomHttpClientTest {
 protected:
  // Uploads `content` as a file through `uploader` and answers the outcome.
  test::TaskOutcome<void> upload(CustomHttpClient& uploader, const QByteArray& content,
                                 const QString& name,
                                 std::optional<QString> fingerprint = serverIdentity().fingerprint,
                                 std::optional<QUrl> url = std::nullopt) {
    const QString path = writeFile(name, content);
    auto outcome =
        awaitTask(uploader.postStream(url.value_or(server.url(QStringLiteral("/upload/") + name)),
                                      {}, uploadHeaders(content.size()), openFile(path),
                                      CustomCancelToken(), nullptr, std::move(fingerprint)));
    return std::move(*outcome);
  }
  // The bodies the server got, in order.
  QList<QByteArray> bodies() const {
    QList<QByteArray> result;
    for (const ReceivedRequest& request : server.requests()) result.append(request.body);
    return result;
  }
};

TEST_F(KeptConnectionTest, TwoUploadsRideOneConnectionWithOneHandshake) {
  const auto uploader = client();
  const QByteArray first = randomBytes(200 * 1024);
  const QByteArray second = randomBytes(3 * 1024 + 1);
  ASSERT_FALSE(upload(*uploader, first, QStringLiteral("a.bin")).error);
  ASSERT_FALSE(upload(*uploader, second, QStringLiteral("b.bin")).error);
  EXPECT_EQ(server.connectionCount(), 1);
  EXPECT_EQ(server.handshakes(), 1);
  ASSERT_EQ(server.requests().size(), 2);
  EXPECT_EQ(server.requests()[1].connection, 0);
  EXPECT_TRUE(bodies() == (QList<QByteArray>{first, second}));
  EXPECT_NE(server.requests()[0].header("Connection"), QByteArrayLiteral("close"));
}

// What the peer does around the first of two uploads, and how many connections the pair
// needs: each upload still arrives once and whole and gets its own answer.
struct PeerTurnCase {
  const char* name;
  TestResponse firstAnswer;
  bool cutOffSecond = false;  // the second upload's connection ends under it, unanswered
  int connections = 2;
};

class PeerTurn : public KeptConnectionTest, public ::testing::WithParamInterface<PeerTurnCase> {};

TEST_P(PeerTurn, CostsAtMostTheSecondUploadsRetryOnANewConnection) {
  const PeerTurnCase& c = GetParam();
  int answered = 0;
  server.setHandler([&](const ReceivedRequest&) {
    ++answered;
    if (answered == 1) return c.firstAnswer;
    return TestResponse{.status = 200, .body = QByteArrayLiteral("{\"second\":true}")};
  });
  const auto uploader = client();
  const QByteArray first = randomBytes(64 * 1024);
  const QByteArray second = randomBytes(2 * 1024 * 1024);
  ASSERT_FALSE(upload(*uploader, first, QStringLiteral("a.bin")).error);
  // Whatever the peer sends or does after its answer reaches us before the next upload.
  test::drainEvents(50);
  if (c.cutOffSecond) server.cutOffNextRequest();
  const auto outcome = upload(*uploader, second, QStringLiteral("b.bin"));
  EXPECT_FALSE(outcome.error) << c.name;
  EXPECT_EQ(server.connectionCount(), c.connections) << c.name;
  EXPECT_TRUE(bodies() == (QList<QByteArray>{first, second})) << c.name;
  EXPECT_EQ(answered, 2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeerTurn,
    ::testing::Values(PeerTurnCase{"KeepsTheConnection", TestResponse{}, false, 1},
                      PeerTurnCase{"ClosesAfterItsAnswer", TestResponse{.close = true}},
                      PeerTurnCase{"AnswersWithConnectionClose",
                                   TestResponse{.headers = {{QByteArrayLiteral("Connection"),
                                                             QByteArrayLiteral("close")}}}},
                      PeerTurnCase{
                          "SendsAStrayAnswerAfterItsAnswer",
                          TestResponse{.after = QByteArrayLiteral(
                                           "HTTP/1.1 500 Late\r\nContent-Length: 0\r\n\r\n")}},
                      PeerTurnCase{"DropsTheKeptConnectionMidBody", TestResponse{}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeptConnectionTest, AConnectionIsKeptForItsOwnPeerAndFingerprintOnly) {
  const auto uploader = client();
  ASSERT_FALSE(upload(*uploader, QByteArrayLiteral("one"), QStringLiteral("a.txt")).error);
  // Another expected fingerprint opens a connection of its own, whose check fails before
  // any byte of the request leaves.
  const qint64 before = server.bytesReceived();
  const auto mismatch = upload(*uploader, QByteArrayLiteral("secret"), QStringLiteral("b.txt"),
                               strangerIdentity().fingerprint);
  const auto failure = mismatch.errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::tls);
  EXPECT_EQ(server.bytesReceived(), before);
  EXPECT_EQ(server.handshakes(), 2);
  // Another peer gets a connection of its own too.
  TestHttpServer other(&serverIdentity());
  ASSERT_FALSE(upload(*uploader, QByteArrayLiteral("two"), QStringLiteral("c.txt"),
                      serverIdentity().fingerprint, other.url(QStringLiteral("/upload")))
                   .error);
  EXPECT_EQ(other.connectionCount(), 1);
  // The first peer's kept connection still serves it.
  ASSERT_FALSE(upload(*uploader, QByteArrayLiteral("three"), QStringLiteral("d.txt")).error);
  EXPECT_EQ(server.handshakes(), 2);
  ASSERT_EQ(server.requests().size(), 2);
  EXPECT_EQ(server.requests()[1].connection, 0);
  EXPECT_EQ(server.requests()[1].body, QByteArrayLiteral("three"));
}

TEST_F(KeptConnectionTest, ARefusedUploadLeavesItsConnectionForTheNext) {
  int answered = 0;
  server.setHandler([&](const ReceivedRequest&) {
    ++answered;
    return answered == 1
               ? TestResponse{.status = 403,
                              .body = QByteArrayLiteral("{\"message\":\"Invalid token\"}")}
               : TestResponse{};
  });
  const auto uploader = client();
  const auto refused = upload(*uploader, QByteArrayLiteral("abc"), QStringLiteral("a.txt"));
  const auto failure = refused.errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->statusCode(), 403);
  // A refusal with a status is an answer like any other: the connection stays for the next.
  ASSERT_FALSE(upload(*uploader, QByteArrayLiteral("def"), QStringLiteral("b.txt")).error);
  EXPECT_EQ(server.connectionCount(), 1);
}

}  // namespace
}  // namespace bryndle
