#include "provider/network/http/http_client.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QThread>

#include <atomic>
#include <mutex>

#include "support/await_task.h"
#include "provider/network/http/custom_http_client.h"
#include "provider/network/http/http_client_collection.h"
#include "provider/network/http/http_log_interceptor.h"
#include "test_http_server.h"
#include "test_identity.h"

namespace bryndle {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::ReceivedRequest;
using test::TestHttpServer;
using test::TestIdentity;
using test::TestResponse;

using test::clientIdentity;
using test::serverIdentity;
using test::strangerIdentity;

ClientCertificate clientCertificate() {
  return {QString::fromLatin1(clientIdentity().certificatePem),
          QString::fromLatin1(clientIdentity().privateKeyPem)};
}

enum class Expect { right, wrong, none, empty };

std::optional<QString> fingerprintFor(Expect expect) {
  switch (expect) {
    case Expect::right:
      return serverIdentity().fingerprint;
    case Expect::wrong:
      return strangerIdentity().fingerprint;
    case Expect::none:
      return std::nullopt;
    case Expect::empty:
      return QString();
  }
  return std::nullopt;
}

ClientRequest postTo(const QUrl& url, std::optional<QString> fingerprint,
                   QByteArray body = QByteArrayLiteral("{\"secret\":\"body\"}")) {
  ClientRequest request;
  request.method = QByteArrayLiteral("POST");
  request.url = url;
  request.body = std::move(body);
  request.expectedFingerprint = std::move(fingerprint);
  return request;
}

std::optional<HttpFailureKind> failureKind(const test::TaskOutcome<ClientResponse>& outcome) {
  if (auto failure = outcome.errorAs<HttpException>()) return failure->kind();
  return std::nullopt;
}

class HttpClientTest : public ::testing::Test {
 protected:
  HttpClient client(std::chrono::milliseconds timeout = 10s,
                    std::shared_ptr<HttpInterceptor> interceptor = {}) {
    return createHttpClient(timeout, clientCertificate(), std::move(interceptor));
  }
  TestHttpServer server{&serverIdentity()};
};

struct PinCase {
  const char* name;
  Expect expect;
  bool reachesPeer;
};

class FingerprintPinning : public HttpClientTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(FingerprintPinning, SendsNothingToAPeerWithAnotherFingerprint) {
  const PinCase& c = GetParam();
  const auto outcome = awaitTask(
      client().send(postTo(server.url(QStringLiteral("/api/probe")), fingerprintFor(c.expect))));
  ASSERT_TRUE(outcome->done);
  if (c.reachesPeer) {
    EXPECT_FALSE(outcome->error);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].body, QByteArrayLiteral("{\"secret\":\"body\"}"));
  } else {
    EXPECT_EQ(failureKind(*outcome), HttpFailureKind::tls);
    EXPECT_EQ(server.handshakes(), 1);  // the peer was reached, and told nothing
    EXPECT_EQ(server.bytesReceived(), 0);
    EXPECT_TRUE(server.requests().isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FingerprintPinning,
                         ::testing::Values(PinCase{"RightFingerprint", Expect::right, true},
                                           PinCase{"WrongFingerprint", Expect::wrong, false},
                                           PinCase{"NoExpectation", Expect::none, true},
                                           PinCase{"EmptyExpectation", Expect::empty, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReuseCase {
  const char* name;
  Expect first;
  Expect second;
  bool secondReachesPeer;
};

class ReusedConnectionPinning : public HttpClientTest,
                                public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(ReusedConnectionPinning, ChecksTheConnectionTheSecondRequestRides) {
  const ReuseCase& c = GetParam();
  const HttpClient shared = client();
  const QUrl url = server.url(QStringLiteral("/api/first"));
  const auto first = awaitTask(shared.send(postTo(url, fingerprintFor(c.first))));
  ASSERT_TRUE(first->done);
  ASSERT_FALSE(first->error);
  const qint64 bytesAfterFirst = server.bytesReceived();

  const auto second = awaitTask(
      shared.send(postTo(server.url(QStringLiteral("/api/second")), fingerprintFor(c.second))));
  ASSERT_TRUE(second->done);
  if (c.secondReachesPeer) {
    EXPECT_FALSE(second->error);
    EXPECT_EQ(server.requests().size(), 2);
  } else {
    EXPECT_EQ(failureKind(*second), HttpFailureKind::tls);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.bytesReceived(), bytesAfterFirst);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReusedConnectionPinning,
    ::testing::Values(ReuseCase{"RightAfterRight", Expect::right, Expect::right, true},
                      ReuseCase{"WrongAfterRight", Expect::right, Expect::wrong, false},
                      ReuseCase{"WrongAfterUnchecked", Expect::none, Expect::wrong, false},
                      ReuseCase{"RightAfterUnchecked", Expect::none, Expect::right, true},
                      ReuseCase{"UncheckedAfterRight", Expect::right, Expect::none, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, KeepsTheConnectionAliveForTheSameExpectation) {
  const HttpClient shared = client();
  for (int i = 0; i < 3; ++i) {
    const auto outcome = awaitTask(shared.send(
        postTo(server.url(QStringLiteral("/api/again")), fingerprintFor(Expect::right))));
    ASSERT_FALSE(outcome->error);
  }
  EXPECT_EQ(server.requests().size(), 3);
  EXPECT_EQ(server.handshakes(), 1);
}

TEST_F(HttpClientTest, TakesAnExpiredSelfSignedPeerThatHashesRight) {
  static const TestIdentity expired = test::generateTestIdentity("Expired", /*expired=*/true);
  TestHttpServer old(&expired);
  const auto outcome =
      awaitTask(client().send(postTo(old.url(QStringLiteral("/api/info")), expired.fingerprint)));
  EXPECT_FALSE(outcome->error);
  EXPECT_EQ(old.requests().size(), 1);
}

TEST_F(HttpClientTest, PlainHttpTakesThePeerAsItIs) {
  TestHttpServer plain(nullptr);
  const auto outcome = awaitTask(
      client().send(postTo(plain.url(QStringLiteral("/api/info")), fingerprintFor(Expect::wrong))));
  EXPECT_FALSE(outcome->error);
  EXPECT_EQ(plain.requests().size(), 1);
}

TEST_F(HttpClientTest, PresentsTheDeviceCertificateToThePeer) {
  const auto outcome = awaitTask(client().send(postTo(server.url(QStringLiteral("/x")), {})));
  ASSERT_FALSE(outcome->error);
  ASSERT_EQ(server.clientCertificates().size(), 1);
  const QSslCertificate presented = server.clientCertificates()[0];
  EXPECT_EQ(presented, QSslCertificate(clientIdentity().certificatePem, QSsl::Pem));
  EXPECT_EQ(QString::fromLatin1(presented.digest(QCryptographicHash::Sha256).toHex().toUpper()),
            clientIdentity().fingerprint);
}

TEST_F(HttpClientTest, RejectsAnIdentityThatIsNotPem) {
  EXPECT_THROW(
      createHttpClient(1s, ClientCertificate{QStringLiteral("junk"), QStringLiteral("junk")}),
      std::invalid_argument);
}

TEST_F(HttpClientTest, FailsWithTimeoutWhenThePeerNeverAnswers) {
  server.setHandler([](const ReceivedRequest&) { return TestResponse{.never = true}; });
  const auto outcome =
      awaitTask(client(200ms).send(postTo(server.url(QStringLiteral("/api/info")), {})));
  ASSERT_TRUE(outcome->done);
  EXPECT_EQ(failureKind(*outcome), HttpFailureKind::timeout);
}

TEST_F(HttpClientTest, FailsWithConnectionErrorWhenNobodyListens) {
  quint16 closedPort = 0;
  {
    TestHttpServer gone(nullptr);
    closedPort = gone.port();
  }
  QUrl url(QStringLiteral("http://127.0.0.1/api/info"));
  url.setPort(closedPort);
  const auto outcome = awaitTask(client(2s).send(postTo(url, {})));
  ASSERT_TRUE(outcome->done);
  EXPECT_EQ(failureKind(*outcome), HttpFailureKind::connection);
}

TEST_F(HttpClientTest, LongLivingTimeoutDoesNotOverflowTheTimer) {
  static_assert(kLongLivingTimeout.count() > std::numeric_limits<int>::max());
  server.setHandler([](const ReceivedRequest&) { return TestResponse{.delayMs = 300}; });
  const auto outcome =
      awaitTask(client(kLongLivingTimeout).send(postTo(server.url(QStringLiteral("/slow")), {})));
  ASSERT_TRUE(outcome->done);
  EXPECT_FALSE(outcome->error);
}

TEST_F(HttpClientTest, DoesNotFollowRedirects) {
  server.setHandler([](const ReceivedRequest& request) {
    if (request.target.startsWith("/elsewhere")) return TestResponse{};
    return TestResponse{
        .status = 302, .body = QByteArrayLiteral("moved"), .headers = {{"Location", "/elsewhere"}}};
  });
  const auto outcome = awaitTask(client().send(postTo(server.url(QStringLiteral("/start")), {})));
  ASSERT_TRUE(outcome->done);
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::status);
  EXPECT_EQ(failure->statusCode(), 302);
  EXPECT_EQ(server.requests().size(), 1);
}

class StatusFailure : public HttpClientTest, public ::testing::WithParamInterface<int> {};

TEST_P(StatusFailure, CarriesStatusAndBody) {
  const int status = GetParam();
  const QByteArray body = QByteArrayLiteral("{\"message\":\"No\"}");
  server.setHandler(
      [&](const ReceivedRequest&) { return TestResponse{.status = status, .body = body}; });
  const auto outcome = awaitTask(client().send(postTo(server.url(QStringLiteral("/api/x")), {})));
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::status);
  EXPECT_EQ(failure->statusCode(), status);
  EXPECT_EQ(failure->body(), body);
  EXPECT_TRUE(failure->message().contains(QString::number(status)));
}

INSTANTIATE_TEST_SUITE_P(Codes, StatusFailure, ::testing::Values(301, 401, 403, 409, 429, 500));

TEST_F(HttpClientTest, SuccessCarriesStatusAndBody) {
  server.setHandler(
      [](const ReceivedRequest&) { return TestResponse{.status = 204, .body = QByteArray()}; });
  const auto outcome = awaitTask(client().send(postTo(server.url(QStringLiteral("/x")), {})));
  ASSERT_TRUE(outcome->value);
  EXPECT_EQ(outcome->value->statusCode, 204);
}

class LogInterceptorTest : public HttpClientTest {
 protected:
  HttpClient loggingClient() {
    return client(
        10s, std::make_shared<HttpLogInterceptor>([this](const QString& line) { lines << line; }));
  }
  QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(server.port()); }
  QStringList lines;
};

TEST_F(LogInterceptorTest, HidesPinAndWritesTransferAnswerAsItsLength) {
  server.setHandler([](const ReceivedRequest&) {
    return TestResponse{.body =
                            QByteArrayLiteral("{\"sessionId\":\"s\",\"files\":{\"f\":\"tok\"}}")};
  });
  ClientRequest request = postTo(server.url(QStringLiteral("/api/skiffra/v2/prepare-upload")), {});
  request.query = {{QStringLiteral("pin"), QStringLiteral("4321")}};
  const auto outcome = awaitTask(loggingClient().send(request));
  ASSERT_FALSE(outcome->error);
  EXPECT_EQ(server.requests()[0].target,
            QByteArrayLiteral("/api/skiffra/v2/prepare-upload?pin=4321"));
  EXPECT_EQ(lines,
            (QStringList{
                QStringLiteral("HTTP Request: POST %1/api/skiffra/v2/prepare-upload").arg(base()),
                QStringLiteral("HTTP Response: POST %1/api/skiffra/v2/prepare-upload "
                               "returned 200 with body: <37 bytes>")
                    .arg(base()),
            }));
}

TEST_F(LogInterceptorTest, HidesTokensButKeepsOtherParametersAndTextBodies) {
  server.setHandler([](const ReceivedRequest&) { return TestResponse{.body = "plain answer"}; });
  ClientRequest request = postTo(server.url(QStringLiteral("/api/skiffra/v1/show")), {});
  request.query = {{QStringLiteral("sessionId"), QStringLiteral("s1")},
                   {QStringLiteral("token"), QStringLiteral("secret-token")}};
  ASSERT_FALSE(awaitTask(loggingClient().send(request))->error);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[1], QStringLiteral("HTTP Response: POST %1/api/skiffra/v1/show?sessionId=s1 "
                                     "returned 200 with body: plain answer")
                          .arg(base()));
  EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("secret-token")));
}

TEST_F(LogInterceptorTest, WritesFailuresWithoutSecrets) {
  server.setHandler([](const ReceivedRequest&) {
    return TestResponse{.status = 401, .body = QByteArrayLiteral("{\"message\":\"Invalid pin\"}")};
  });
  ClientRequest request = postTo(server.url(QStringLiteral("/api/skiffra/v2/prepare-upload")), {});
  request.query = {{QStringLiteral("pin"), QStringLiteral("9876")}};
  const auto outcome = awaitTask(loggingClient().send(request));
  ASSERT_TRUE(outcome->error);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[1], outcome->errorAs<HttpException>()->message());
  EXPECT_TRUE(lines[1].contains(QStringLiteral("401")));
  EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("9876")));
}

TEST(HttpLogUrl, DropsOnlyPinAndToken) {
  const QUrl url(QStringLiteral("https://10.0.0.2:47258/api/x?sessionId=a&pin=1&fileId=b&token=c"));
  EXPECT_EQ(urlWithoutSecrets(url).toString(),
            QStringLiteral("https://10.0.0.2:47258/api/x?sessionId=a&fileId=b"));
  EXPECT_EQ(urlWithoutSecrets(QUrl(QStringLiteral("https://h/p?pin=1"))).toString(),
            QStringLiteral("https://h/p"));
}

}  // namespace
}  // namespace bryndle
