#include "common/http/custom_http_client.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sys/socket.h>

#include <atomic>
#include <mutex>

#include "common/http/http_client_collection.h"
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

using test::serverIdentity;
using test::strangerIdentity;
// The identity this device presents.
const TestIdentity& deviceIdentity() { return test::clientIdentity(); }

StoredSecurityContext contextOf(const TestIdentity& identity) {
  return {QString::fromLatin1(identity.privateKeyPem), QString(),
          QString::fromLatin1(identity.certificatePem), identity.fingerprint};
}
StoredSecurityContext deviceContext() { return contextOf(deviceIdentity()); }

std::unique_ptr<QIODevice> openFile(const QString& path) {
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open test file");
  return file;
}

HttpHeaders uploadHeaders(qint64 size) {
  return {{QByteArrayLiteral("Content-Length"), QByteArray::number(size)},
          {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")}};
}

const HttpQuery kUploadQuery = {{QStringLiteral("sessionId"), QStringLiteral("s 1")},
                                {QStringLiteral("fileId"), QStringLiteral("f&1")},
                                {QStringLiteral("token"), QStringLiteral("t+1")}};

class CustomHttpClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<CustomHttpClient> client(std::chrono::milliseconds timeout = 30s) {
    return CustomHttpClientImpl::create(timeout, deviceContext());
  }
  QString writeFile(const QString& name, const QByteArray& content) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }
  QString sparseFile(const QString& name, qint64 size) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));
    return path;
  }

  QTemporaryDir folder;
  TestHttpServer server{&serverIdentity()};
};

QByteArray randomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(7);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(generator.bounded(256));
  return bytes;
}

TEST_F(CustomHttpClientTest, StreamsAFileWithItsLengthQueryInOrderAndRisingProgress) {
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
  EXPECT_EQ(received.target,
            QByteArrayLiteral("/api/skiffra/v2/upload?sessionId=s%201&fileId=f%261&token=t%2B1"));
  EXPECT_EQ(received.header("Content-Length"), QByteArray::number(content.size()));
  EXPECT_EQ(received.header("Content-Type"), QByteArrayLiteral("application/octet-stream"));
  EXPECT_TRUE(received.body == content);
  ASSERT_FALSE(progress.empty());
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
  EXPECT_EQ(server.requests()[0].header("Content-Length"), QByteArrayLiteral("0"));
}

TEST_F(CustomHttpClientTest, UploadToAPeerWithAnotherFingerprintSendsNoByte) {
  const QString path = writeFile(QStringLiteral("secret.txt"), QByteArrayLiteral("private data"));
  const auto outcome = awaitTask(client()->postStream(
      server.url(QStringLiteral("/upload")), kUploadQuery, uploadHeaders(12), openFile(path),
      CustomCancelToken(), nullptr, strangerIdentity().fingerprint));
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::tls);
  EXPECT_EQ(server.bytesReceived(), 0);
}

TEST_F(CustomHttpClientTest, CancellingARunningUploadFailsItAsCancelled) {
  server.setStallReading(true);
  const QString path = sparseFile(QStringLiteral("big.bin"), 64 * 1024 * 1024);
  CustomCancelToken token;
  bool cancelled = false;
  const auto outcome = awaitTask(client()->postStream(
      server.url(QStringLiteral("/upload")), {}, uploadHeaders(64 * 1024 * 1024), openFile(path),
      token,
      [&](double ratio) {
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
  const QString path = writeFile(QStringLiteral("short.txt"), QByteArrayLiteral("abc"));
  const auto outcome =
      awaitTask(client()->postStream(server.url(QStringLiteral("/upload")), {}, uploadHeaders(10),
                                     openFile(path), CustomCancelToken(), nullptr, std::nullopt));
  EXPECT_TRUE(outcome->errorAs<std::invalid_argument>());
  EXPECT_EQ(server.bytesReceived(), 0);
}

TEST_F(CustomHttpClientTest, StreamsBytesGivenInMemory) {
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
  std::optional<HttpFailureKind> failure;
  int status = 0;
};

class EarlyPeer : public CustomHttpClientTest,
                  public ::testing::WithParamInterface<EarlyPeerCase> {};

TEST_P(EarlyPeer, TheUploadEndsWithWhatThePeerDidMidBody) {
  const EarlyPeerCase& c = GetParam();
  QTcpServer peer;
  ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&peer, &c] {
    QTcpSocket* socket = peer.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &c] {
      socket->readAll();
      if (socket->property("answered").toBool()) return;
      socket->setProperty("answered", true);
      if (c.answer.isEmpty()) {
        socket->abort();
        return;
      }
      socket->write(c.answer);
      socket->flush();
      ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    });
  });
  const qint64 size = 64 * 1024 * 1024;
  const QString path = sparseFile(QStringLiteral("big.bin"), size);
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
  if (!peer.listen(QHostAddress::LocalHostIPv6, 0)) GTEST_SKIP() << "no IPv6 loopback here";
  QByteArray head;
  QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&peer, &head] {
    QTcpSocket* socket = peer.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &head] {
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
  EXPECT_TRUE(head.contains("\r\nHost: [::1]:" + QByteArray::number(peer.serverPort()) + "\r\n"))
      << head.left(300).toStdString();
}

TEST_F(CustomHttpClientTest, AnUploadAnswerTooLargeForAnUploadFails) {
  server.setHandler([](const ReceivedRequest&) {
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
  nlohmann::ordered_json body;
  body["alias"] = "Zebra";
  body["version"] = "2.1";
  const auto outcome = awaitTask(client()->post(server.url(QStringLiteral("/api/register")), body,
                                                serverIdentity().fingerprint));
  ASSERT_TRUE(outcome->value);
  const ReceivedRequest& received = server.requests()[0];
  EXPECT_EQ(received.target, QByteArrayLiteral("/api/register"));
  EXPECT_EQ(received.body, QByteArrayLiteral("{\"alias\":\"Zebra\",\"version\":\"2.1\"}"));
  EXPECT_EQ(received.header("Content-Type"), QByteArrayLiteral("application/json"));
}

TEST_F(CustomHttpClientTest, ShortClientFailsAfterItsTimeout) {
  server.setHandler([](const ReceivedRequest&) { return TestResponse{.never = true}; });
  const auto outcome =
      awaitTask(client(300ms)->get(server.url(QStringLiteral("/api/skiffra/v1/info")), {}, {}));
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::timeout);
}

// What a request run inside a worker thread reports back to the test.
struct WorkerReport {
  std::atomic<bool> done{false};
  std::mutex mutex;
  QString body;
  QString error;
  const QThread* thread = nullptr;  // where the client was made and used
};

QCoro::Task<void> fetchInWorker(QUrl url, QString fingerprint,
                                std::shared_ptr<WorkerReport> report) {
  const auto client = CustomHttpClientImpl::create(5s, deviceContext());
  {
    std::lock_guard lock(report->mutex);
    report->thread = QThread::currentThread();
  }
  try {
    const QString body = co_await client->get(url, {}, fingerprint);
    std::lock_guard lock(report->mutex);
    report->body = body;
  } catch (const std::exception& error) {
    std::lock_guard lock(report->mutex);
    report->error = QString::fromUtf8(error.what());
  }
  report->done = true;
}

TEST_F(CustomHttpClientTest, WorksInAWorkerThreadOnThatThread) {
  server.setHandler([](const ReceivedRequest&) { return TestResponse{.body = "from peer"}; });
  QThread thread;
  thread.start();
  QObject anchor;
  anchor.moveToThread(&thread);
  auto report = std::make_shared<WorkerReport>();
  const QUrl url = server.url(QStringLiteral("/api/skiffra/v1/info"));
  const QString fingerprint = serverIdentity().fingerprint;
  QMetaObject::invokeMethod(
      &anchor, [url, fingerprint, report] { fetchInWorker(url, fingerprint, report); });
  const bool finished = test::processEventsUntil([&] { return report->done.load(); }, 15000);
  thread.quit();
  thread.wait(5000);
  ASSERT_TRUE(finished);
  std::lock_guard lock(report->mutex);
  EXPECT_EQ(report->error, QString());
  EXPECT_EQ(report->body, QStringLiteral("from peer"));
  EXPECT_EQ(report->thread, &thread);
}

TEST_F(CustomHttpClientTest, AClientRefusesToRunOnAnotherThread) {
  const HttpClient mainClient = createHttpClient(1s, deviceContext());
  QThread thread;
  thread.start();
  QObject anchor;
  anchor.moveToThread(&thread);
  std::atomic<bool> refused{false};
  std::atomic<bool> done{false};
  QMetaObject::invokeMethod(&anchor, [&] {
    ClientRequest request;
    request.url = server.url(QStringLiteral("/x"));
    auto task = mainClient.send(request);
    // The thread check comes before the first suspension, so the task has ended already.
    auto check = [](QCoro::Task<ClientResponse> task, std::atomic<bool>* refused,
                    std::atomic<bool>* done) -> QCoro::Task<void> {
      try {
        co_await std::move(task);
      } catch (const std::logic_error&) {
        *refused = true;
      } catch (...) {
      }
      *done = true;
    };
    check(std::move(task), &refused, &done);
  });
  test::processEventsUntil([&] { return done.load(); }, 5000);
  thread.quit();
  thread.wait(5000);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpClientProviders, RebuildOnlyWhenTimeoutOrIdentityChange) {
  int logged = 0;
  HttpClientProvider provider(500ms, deviceContext(), [&](const QString&) { ++logged; });
  EXPECT_EQ(provider.clients().discovery.timeout(), 500ms);
  EXPECT_EQ(provider.clients().longLiving.timeout(), kLongLivingTimeout);
  EXPECT_FALSE(provider.update(500ms, deviceContext()));
  EXPECT_TRUE(provider.update(800ms, deviceContext()));
  EXPECT_EQ(provider.clients().discovery.timeout(), 800ms);
  EXPECT_TRUE(provider.update(800ms, contextOf(strangerIdentity())));
}

int gFactoryCalls = 0;
std::shared_ptr<CustomHttpClient> countingFactory(std::chrono::milliseconds timeout,
                                                  const StoredSecurityContext& securityContext) {
  ++gFactoryCalls;
  return CustomHttpClientImpl::create(timeout, securityContext);
}

TEST(HttpClientProviders, WorkerPairFollowsFactoryTimeoutAndIdentity) {
  gFactoryCalls = 0;
  WorkerHttpClientProvider provider(&countingFactory, 500ms, deviceContext());
  EXPECT_EQ(gFactoryCalls, 2);
  EXPECT_FALSE(provider.update(&countingFactory, 500ms, deviceContext()));
  EXPECT_EQ(gFactoryCalls, 2);
  const auto before = provider.clients().discovery;
  EXPECT_TRUE(provider.update(&countingFactory, 250ms, deviceContext()));
  EXPECT_EQ(gFactoryCalls, 4);
  EXPECT_NE(provider.clients().discovery, before);
  EXPECT_TRUE(provider.update(&CustomHttpClientImpl::create, 250ms, deviceContext()));
}

TEST(HttpClientProviders, WorkerPairFollowsTheSyncState) {
  SyncState state;
  state.httpClientFactory = &CustomHttpClientImpl::create;
  state.securityContext = deviceContext();
  state.discoveryTimeout = 500;
  WorkerHttpClientProvider provider(state);
  state.alias = QStringLiteral("renamed");
  EXPECT_FALSE(provider.update(state));
  state.discoveryTimeout = 700;
  EXPECT_TRUE(provider.update(state));
}

}  // namespace
}  // namespace bryndle
