/*
 * Tests the HTTP client from createHttpClient against real local servers: fingerprint checks,
 * connection reuse, failure kinds, the cap on answer size and what the log interceptor writes. A
 * test usually sets the server's handler, builds a request with postTo, runs the send to its end
 * with awaitTask, and then compares the outcome with what the server recorded. Checking both sides
 * matters, because a refused peer must not only yield an error but also have received no request
 * bytes.
 */
#include "common/http/http_client.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QThread>

#include <atomic>
#include <mutex>

#include "common/http/custom_http_client.h"
#include "common/http/http_client_collection.h"
#include "common/http/http_log_interceptor.h"
#include "support/await_task.h"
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

// PEM text is ASCII, so the Latin-1 conversion loses nothing.
ClientCertificate clientCertificate() {
  return {QString::fromLatin1(clientIdentity().certificatePem),
          QString::fromLatin1(clientIdentity().privateKeyPem)};
}

// Which fingerprint a request expects of the peer. The last two differ in form: none passes no
// value at all, empty passes a value that is an empty string, and the client has to treat both as
// no check.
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

// Passing {} as the fingerprint gives an empty optional, which means the peer is not checked. The
// default body is a recognisable text that the pinning tests look for on the server's side.
ClientRequest postTo(const QUrl& url, std::optional<QString> fingerprint,
                     QByteArray body = QByteArrayLiteral("{\"secret\":\"body\"}")) {
  ClientRequest request;
  request.method = QByteArrayLiteral("POST");
  request.url = url;
  request.body = std::move(body);
  request.expectedFingerprint = std::move(fingerprint);
  return request;
}

// Gives nullopt both when the request succeeded and when it failed with some other exception type,
// so comparing the result with an expected kind fails in either case.
std::optional<HttpFailureKind> failureKind(const test::TaskOutcome<ClientResponse>& outcome) {
  if (auto failure = outcome.errorAs<HttpException>()) return failure->kind();
  return std::nullopt;
}

// Holds one TLS server per test. Each call of client() builds a new client with its own
// connections, so a test about reuse must keep one client and send through it twice.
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
  // Whether the request arrives. The TLS handshake takes place in either case.
  bool reachesPeer;
};

class FingerprintPinning : public HttpClientTest, public ::testing::WithParamInterface<PinCase> {};

// The fingerprint can only be compared once the handshake has delivered the peer's certificate. A
// mismatch therefore shows as one handshake with zero request bytes, which also proves that the
// refusal did not come from a failed connect.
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

// Two requests in a row through one client, each with its own expectation. The first must succeed
// in each case, since it only serves to leave an open connection behind.
struct ReuseCase {
  const char* name;
  Expect first;
  Expect second;
  bool secondReachesPeer;
};

class ReusedConnectionPinning : public HttpClientTest,
                                public ::testing::WithParamInterface<ReuseCase> {};

// A fingerprint check made only during the handshake would miss a second request that rides the
// open connection. WrongAfterUnchecked is the sharpest case: the first request asked for no check,
// yet the second must still be refused.
TEST_P(ReusedConnectionPinning, ChecksTheConnectionTheSecondRequestRides) {
  const ReuseCase& c = GetParam();
  const HttpClient shared = client();
  const QUrl url = server.url(QStringLiteral("/api/first"));
  const auto first = awaitTask(shared.send(postTo(url, fingerprintFor(c.first))));
  ASSERT_TRUE(first->done);
  ASSERT_FALSE(first->error);
  // The first request has already sent bytes, so a refused second one is measured against this
  // count and not against zero.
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
  // Three requests with one handshake show that checking the fingerprint does not force a new
  // connection each time.
  EXPECT_EQ(server.handshakes(), 1);
}

// Trust rests on the fingerprint alone: the certificate's dates and its missing issuer must not
// matter when the hash is right.
TEST_F(HttpClientTest, TakesAnExpiredSelfSignedPeerThatHashesRight) {
  static const TestIdentity expired = test::generateTestIdentity("Expired", /*expired=*/true);
  TestHttpServer old(&expired);
  const auto outcome =
      awaitTask(client().send(postTo(old.url(QStringLiteral("/api/info")), expired.fingerprint)));
  EXPECT_FALSE(outcome->error);
  EXPECT_EQ(old.requests().size(), 1);
}

// Without TLS there is no certificate to compare, so even a wrong expected fingerprint does not
// stop the request. A server built with nullptr as identity speaks plain HTTP.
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
  // A fingerprint is the SHA-256 of the certificate in DER form, written as upper-case hex without
  // separators. digest hashes the DER bytes, not the PEM text.
  EXPECT_EQ(QString::fromLatin1(presented.digest(QCryptographicHash::Sha256).toHex().toUpper()),
            clientIdentity().fingerprint);
}

TEST_F(HttpClientTest, RejectsAnIdentityThatIsNotPem) {
  // The failure has to come when the client is created, before any request is sent.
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
  // The inner scope destroys the server, which frees a port that was valid a moment ago.
  // Connecting to it is then refused, and this must be reported as a connection failure and not as
  // a timeout.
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

// Answers every request with a body that never ends, as fast as the client takes it.
class EndlessAnswerServer {
 public:
  // The three ways HTTP/1.1 can mark the end of a body: by chunks, by a length given up front
  // (here 1099511627776 bytes, 1 TiB), or by closing the connection. The client has to apply its
  // cap to each.
  enum class Framing { chunked, announcedHuge, untilClose };

  explicit EndlessAnswerServer(Framing framing) : framing_(framing) {
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
    });
    // Port 0 lets the system pick a free port, which url() then reads back.
    server_.listen(QHostAddress::LocalHost, 0);
  }

  QUrl url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/endless").arg(server_.serverPort()));
  }
  // Counts the body bytes handed to the sockets, without headers and chunk framing. Some of them
  // may still be waiting in a buffer.
  qint64 sent() const { return sent_; }
  int open() const { return open_; }

 private:
  void serve(QTcpSocket* socket) {
    ++open_;
    // Collects the request across several readyRead signals. It is shared because the lambda that
    // fills it outlives this call.
    auto header = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
      --open_;
      socket->deleteLater();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, header] {
      // Taken before the new bytes are added, so the answer starts exactly once: in the call where
      // the blank line first becomes complete. If "\r\n\r\n" arrives split over two reads, the
      // first returns early and the second answers; later body bytes find started true and return.
      const bool started = header->contains("\r\n\r\n");
      *header += socket->readAll();
      if (started || !header->contains("\r\n\r\n")) return;
      switch (framing_) {
        case Framing::chunked:
          socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
          break;
        case Framing::announcedHuge:
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n");
          break;
        case Framing::untilClose:
          socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
          break;
      }
      pump(socket);
    });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { pump(socket); });
  }

  // Keeps the socket's write buffer filled to about 256 KiB, which takes about four 64 KiB pieces
  // from empty, and then returns. The limit is what lets the loop end, since nothing leaves the
  // buffer until control is back in the event loop. Each bytesWritten signal calls it again, so
  // the speed follows the reader.
  void pump(QTcpSocket* socket) {
    const QByteArray piece(64 * 1024, 'e');
    while (socket->state() == QAbstractSocket::ConnectedState &&
           socket->bytesToWrite() < 256 * 1024) {
      if (framing_ == Framing::chunked) {
        // A chunk starts with its size in hex: 65536 bytes are announced as 10000. The closing
        // chunk of size 0 is never sent, so the body stays open.
        socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
      } else {
        socket->write(piece);
      }
      sent_ += piece.size();
    }
  }

  Framing framing_;
  QTcpServer server_;
  qint64 sent_ = 0;
  int open_ = 0;
};

// Runs six cases, both ways of sending with each framing. The long-living timeout rules out a
// timeout as the cause, so the failure must come from the cap.
TEST_F(HttpClientTest, AnAnswerThatNeverEndsFailsAtItsCapAndIsLetGo) {
  using Framing = EndlessAnswerServer::Framing;
  for (const bool streamed : {false, true}) {
    for (const Framing framing : {Framing::chunked, Framing::announcedHuge, Framing::untilClose}) {
      SCOPED_TRACE(testing::Message()
                   << "streamed " << streamed << ", framing " << static_cast<int>(framing));
      EndlessAnswerServer peer(framing);
      ClientRequest request = postTo(peer.url(), {});
      std::shared_ptr<test::TaskOutcome<ClientResponse>> outcome;
      if (streamed) {
        auto body = std::make_unique<QBuffer>();
        body->setData(request.body);
        body->open(QIODevice::ReadOnly);
        // Read before the call, because the request is moved in the same argument list and its
        // body might be gone by then.
        const qint64 length = request.body.size();
        outcome = awaitTask(client(kLongLivingTimeout)
                                .sendStream(std::move(request), std::move(body), length, {}, {}));
      } else {
        outcome = awaitTask(client(kLongLivingTimeout).send(std::move(request)));
      }
      ASSERT_TRUE(outcome->done);
      const auto failure = outcome->errorAs<HttpException>();
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->kind(), HttpFailureKind::connection);
      EXPECT_TRUE(failure->message().contains(QStringLiteral("longer than")))
          << failure->message().toStdString();
      // The connection is dropped at once, after not much more than the cap went by.
      EXPECT_TRUE(test::processEventsUntil([&] { return peer.open() == 0; }, 10000));
      // The 32 MiB on top of the cap leave room for bytes the server had already handed to its
      // socket but the client never counted.
      EXPECT_LT(peer.sent(), kMaxAnswerBytes + 32 * 1024 * 1024);
    }
  }
}

// The timeout in milliseconds is larger than an int can hold, while a QTimer interval given as int
// would wrap. The answer comes after 300 ms, so a timer that wrapped to a tiny or negative
// interval would end the request first and show up as an error.
TEST_F(HttpClientTest, LongLivingTimeoutDoesNotOverflowTheTimer) {
  static_assert(kLongLivingTimeout.count() > std::numeric_limits<int>::max());
  server.setHandler([](const ReceivedRequest&) { return TestResponse{.delayMs = 300}; });
  const auto outcome =
      awaitTask(client(kLongLivingTimeout).send(postTo(server.url(QStringLiteral("/slow")), {})));
  ASSERT_TRUE(outcome->done);
  EXPECT_FALSE(outcome->error);
}

// A client that followed the redirect would get a normal answer from /elsewhere and leave two
// requests on the server. The 302 must come back as a status failure after one request.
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

// The redirect code 301 is among the values too: like the 4xx and 5xx codes it ends in an
// exception, which keeps the body so a caller can read the peer's message.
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

// 204 lies in the success range without being 200, and its empty body must not count as a failure.
TEST_F(HttpClientTest, SuccessCarriesStatusAndBody) {
  server.setHandler(
      [](const ReceivedRequest&) { return TestResponse{.status = 204, .body = QByteArray()}; });
  const auto outcome = awaitTask(client().send(postTo(server.url(QStringLiteral("/x")), {})));
  ASSERT_TRUE(outcome->value);
  EXPECT_EQ(outcome->value->statusCode, 204);
}

// Collects the interceptor's lines in the order they are written: the request first, then the
// answer or failure. The callback captures this, so a client must not be used after the fixture is
// gone.
class LogInterceptorTest : public HttpClientTest {
 protected:
  HttpClient loggingClient() {
    return client(
        10s, std::make_shared<HttpLogInterceptor>([this](const QString& line) { lines << line; }));
  }
  QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(server.port()); }
  QStringList lines;
};

// The pin must reach the server but not the log. The answer holds a session id and a file token,
// so only its size is logged: the JSON text here is 37 bytes long.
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

// Only the token leaves the logged address; sessionId stays, as it helps to follow a transfer. A
// plain text body is written out in full, unlike the prepare-upload answer above.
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
  // The log line is the exception's own message, so that message has to leave out the pin as well.
  EXPECT_EQ(lines[1], outcome->errorAs<HttpException>()->message());
  EXPECT_TRUE(lines[1].contains(QStringLiteral("401")));
  EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("9876")));
}

TEST(HttpLogUrl, DropsOnlyPinAndToken) {
  const QUrl url(QStringLiteral("https://10.0.0.2:47258/api/x?sessionId=a&pin=1&fileId=b&token=c"));
  EXPECT_EQ(urlWithoutSecrets(url).toString(),
            QStringLiteral("https://10.0.0.2:47258/api/x?sessionId=a&fileId=b"));
  // When the only parameter is dropped, the question mark has to go with it.
  EXPECT_EQ(urlWithoutSecrets(QUrl(QStringLiteral("https://h/p?pin=1"))).toString(),
            QStringLiteral("https://h/p"));
}

}  // namespace
}  // namespace bryndle
