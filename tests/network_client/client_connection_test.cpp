#include <gtest/gtest.h>

#include <QBuffer>
#include <QRandomGenerator>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <thread>

#include "common/http/http_client.h"
#include "support/await_task.h"
#include "test_http_server.h"
#include "test_identity.h"

namespace bryndle {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::serverIdentity;

// A TLS peer of plain OpenSSL on a thread of its own, for what Qt's server cannot do: turn
// the session over (a renegotiation, a key update) in the middle of an upload, stop reading
// for a while, or reset the connection. It takes one connection, reads one request and its
// body, and answers `{}`. Every wait is bounded, so a faulty client cannot hang the test.
class RawTlsPeer {
 public:
  enum class Turn { none, renegotiate, updateKeys, pauseReading, resetMidBody };

  // The turn comes once `turnAfter` bytes of the body have arrived.
  RawTlsPeer(Turn turn, int maxVersion, qint64 turnAfter) : turn_(turn), turnAfter_(turnAfter) {
    context_.reset(SSL_CTX_new(TLS_server_method()));
    SSL_CTX* context = context_.get();
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, maxVersion);
    test::detail::BioPointer certificateSource(
        BIO_new_mem_buf(serverIdentity().certificatePem.constData(),
                        static_cast<int>(serverIdentity().certificatePem.size())));
    test::detail::BioPointer keySource(
        BIO_new_mem_buf(serverIdentity().privateKeyPem.constData(),
                        static_cast<int>(serverIdentity().privateKeyPem.size())));
    const test::detail::CertificatePointer certificate(
        PEM_read_bio_X509(certificateSource.get(), nullptr, nullptr, nullptr));
    const test::detail::KeyPointer key(
        PEM_read_bio_PrivateKey(keySource.get(), nullptr, nullptr, nullptr));
    SSL_CTX_use_certificate(context, certificate.get());
    SSL_CTX_use_PrivateKey(context, key.get());
    // Asks for the client's certificate and takes any, as the device's own server does.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
    // A server that asks for certificates must name its sessions for a renegotiation.
    static const unsigned char kSessionContext[] = "raw peer";
    SSL_CTX_set_session_id_context(context, kSessionContext, sizeof kSessionContext - 1);

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~RawTlsPeer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/upload").arg(port_)); }

  std::atomic<qint64> bodyReceived{0};
  std::atomic<bool> turned{false};  // the turn was taken (and, for a pause, is over)
  std::atomic<bool> ended{false};   // the connection is over, whoever ended it
  // Once ended: the body as it arrived, and whether the session's turn was completed.
  QByteArray body;
  bool turnCompleted = false;

 private:
  struct Free {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    void operator()(SSL* session) const { SSL_free(session); }
  };

  void serve() {
    pollfd waiting{listener_, POLLIN, 0};
    for (int tries = 0; tries < 100 && !stop_; ++tries) {
      if (::poll(&waiting, 1, 100) > 0) break;
    }
    const int client = (waiting.revents & POLLIN) ? ::accept(listener_, nullptr, nullptr) : -1;
    if (client >= 0) {
      const timeval bound{10, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
      ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
      const std::unique_ptr<SSL, Free> session(SSL_new(context_.get()));
      SSL_set_fd(session.get(), client);
      if (SSL_accept(session.get()) == 1) exchange(session.get(), client);
      ::close(client);
    }
    ERR_clear_error();
    ended = true;
  }

  void exchange(SSL* session, int client) {
    QByteArray input;
    char buffer[64 * 1024];
    qint64 length = -1;
    while (true) {
      const int got = SSL_read(session, buffer, sizeof buffer);
      if (got <= 0) return;
      input.append(buffer, got);
      if (length < 0) {
        const qsizetype headEnd = input.indexOf("\r\n\r\n");
        if (headEnd < 0) continue;
        const qsizetype at = input.indexOf("Content-Length: ");
        length = input.mid(at + 16, input.indexOf("\r\n", at) - at - 16).toLongLong();
        input.remove(0, headEnd + 4);
      }
      bodyReceived = input.size();
      if (!turned && input.size() >= turnAfter_) takeTurn(session, client);
      if (turn_ == Turn::resetMidBody && turned) return;
      if (input.size() >= length) break;
    }
    body = input;
    turnCompleted = turn_ != Turn::renegotiate || SSL_renegotiate_pending(session) == 0;
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
    SSL_write(session, answer.constData(), static_cast<int>(answer.size()));
    SSL_shutdown(session);
  }

  void takeTurn(SSL* session, int client) {
    switch (turn_) {
      case Turn::none:
        break;
      case Turn::renegotiate:
        SSL_renegotiate(session);
        SSL_do_handshake(session);
        break;
      case Turn::updateKeys:
        SSL_key_update(session, SSL_KEY_UPDATE_REQUESTED);
        SSL_do_handshake(session);
        break;
      case Turn::pauseReading:
        std::this_thread::sleep_for(400ms);
        break;
      case Turn::resetMidBody: {
        const linger now{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        break;
      }
    }
    turned = true;
  }

  Turn turn_;
  qint64 turnAfter_;
  std::unique_ptr<SSL_CTX, Free> context_;
  int listener_ = -1;
  quint16 port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

QByteArray randomBody(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(11);
  generator.fillRange(reinterpret_cast<quint32*>(bytes.data()),
                      static_cast<qsizetype>(size / sizeof(quint32)));
  return bytes;
}

HttpClient deviceClient() {
  return createHttpClient(
      30s, ClientCertificate{QString::fromLatin1(test::clientIdentity().certificatePem),
                             QString::fromLatin1(test::clientIdentity().privateKeyPem)});
}

ClientRequest uploadTo(const QUrl& url) {
  ClientRequest request;
  request.method = QByteArrayLiteral("POST");
  request.url = url;
  request.expectedFingerprint = serverIdentity().fingerprint;
  return request;
}

std::unique_ptr<QIODevice> bodyOf(const QByteArray& content) {
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(content);
  buffer->open(QIODevice::ReadOnly);
  return buffer;
}

struct SessionTurnCase {
  const char* name;
  RawTlsPeer::Turn turn;
  int maxVersion;
};

class SessionTurn : public ::testing::TestWithParam<SessionTurnCase> {};

// The upload goes on through whatever the peer's session does under it: the writes that must
// wait for a read (a renegotiation), the reads that answer with a write of their own (a key
// update), a socket that takes nothing for a while.
TEST_P(SessionTurn, TheUploadArrivesWholeThroughIt) {
  const SessionTurnCase& c = GetParam();
  const QByteArray content = randomBody(48 * 1024 * 1024);
  RawTlsPeer peer(c.turn, c.maxVersion, 4 * 1024 * 1024);
  qint64 sentBeforeTheTurn = 0;
  const auto outcome =
      awaitTask(deviceClient().sendStream(uploadTo(peer.url()), bodyOf(content), content.size(), {},
                                          [&](qint64 sent, qint64) {
                                            if (!peer.turned) sentBeforeTheTurn = sent;
                                          }),
                30000);
  ASSERT_TRUE(outcome->done);
  ASSERT_FALSE(outcome->error) << outcome->errorAs<HttpException>()->message().toStdString();
  EXPECT_EQ(outcome->value->statusCode, 200);
  ASSERT_TRUE(test::processEventsUntil([&] { return peer.ended.load(); }, 10000));
  EXPECT_TRUE(peer.body == content);
  EXPECT_TRUE(peer.turnCompleted);
  // The socket filled up before the peer turned: the client went on from a full socket.
  EXPECT_LT(sentBeforeTheTurn, content.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionTurn,
    ::testing::Values(
        SessionTurnCase{"NothingHappens", RawTlsPeer::Turn::none, TLS1_3_VERSION},
        SessionTurnCase{"TheServerRenegotiates", RawTlsPeer::Turn::renegotiate, TLS1_2_VERSION},
        SessionTurnCase{"TheServerUpdatesKeys", RawTlsPeer::Turn::updateKeys, TLS1_3_VERSION},
        SessionTurnCase{"TheServerStopsReadingAWhile", RawTlsPeer::Turn::pauseReading,
                        TLS1_3_VERSION}),
    [](const auto& info) { return std::string(info.param.name); });

// A write to a TLS peer that reset the connection fails the upload as a lost connection; it
// must not raise SIGPIPE, which would end the whole program.
TEST(ClientConnection, ATlsPeerThatResetsMidBodyFailsTheUploadAndNothingElse) {
  const QByteArray content = randomBody(32 * 1024 * 1024);
  RawTlsPeer peer(RawTlsPeer::Turn::resetMidBody, TLS1_3_VERSION, 1024 * 1024);
  const auto outcome = awaitTask(
      deviceClient().sendStream(uploadTo(peer.url()), bodyOf(content), content.size(), {}, {}),
      30000);
  ASSERT_TRUE(outcome->done);
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::connection) << failure->message().toStdString();
}

TEST(ClientConnection, ACancelMidBodyStopsTheBytesAndEndsTheConnection) {
  const qint64 size = 256LL * 1024 * 1024;
  RawTlsPeer peer(RawTlsPeer::Turn::none, TLS1_3_VERSION, size);
  CustomCancelToken token;
  qint64 sentAtCancel = -1;
  int reportsAfterCancel = 0;
  auto body = std::make_unique<QBuffer>();
  QByteArray content(static_cast<qsizetype>(size), 'c');
  body->setData(content);
  body->open(QIODevice::ReadOnly);
  const auto outcome =
      awaitTask(deviceClient().sendStream(uploadTo(peer.url()), std::move(body), size, token,
                                          [&](qint64 sent, qint64) {
                                            if (sentAtCancel >= 0) ++reportsAfterCancel;
                                            if (sentAtCancel < 0 && sent >= 16 * 1024 * 1024) {
                                              sentAtCancel = sent;
                                              token.cancel();
                                            }
                                          }),
                30000);
  ASSERT_TRUE(outcome->done);
  ASSERT_GE(sentAtCancel, 0);
  const auto failure = outcome->errorAs<HttpException>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), HttpFailureKind::cancelled);
  EXPECT_EQ(reportsAfterCancel, 0);
  // The peer sees the connection end at once, with no more than what was sent before.
  ASSERT_TRUE(test::processEventsUntil([&] { return peer.ended.load(); }, 5000));
  // What the session had handed to the socket of a chunk not yet wholly taken may follow.
  EXPECT_LE(peer.bodyReceived.load(), sentAtCancel + 256 * 1024);
  EXPECT_LT(peer.bodyReceived.load(), size / 4);
}

// Peers are addressed by their IP address, but a name still works: it is looked up, and each
// of its addresses is tried in turn (localhost may name ::1 first, where nobody listens).
TEST(ClientConnection, AHostNameIsLookedUp) {
  test::TestHttpServer server(nullptr);
  QUrl url = server.url(QStringLiteral("/api/info"));
  url.setHost(QStringLiteral("localhost"));
  ClientRequest request;
  request.method = QByteArrayLiteral("POST");
  request.url = url;
  request.body = QByteArrayLiteral("named");
  const auto outcome = awaitTask(deviceClient().send(request));
  ASSERT_TRUE(outcome->done);
  ASSERT_FALSE(outcome->error) << outcome->errorAs<HttpException>()->message().toStdString();
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests()[0].body, QByteArrayLiteral("named"));
}

}  // namespace
}  // namespace bryndle
