// The server's own socket under the TLS and plain clients that Qt's sockets never were: one
// that sends its request in the same segment as the end of its handshake, and one that goes
// away while a long answer is still being written to it.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/http/server_tls_context.h"
#include "network/server/http_server_fixture.h"
#include "provider/network/server/server_socket.h"

namespace bryndle::test {
namespace {

// A blocking client on a thread of its own: POSIX sockets and, for TLS, plain OpenSSL.
class BlockingClient {
 public:
  BlockingClient(quint16 port, bool tls) : tls_(tls) {
    descriptor_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const timeval limit{10, 0};
    ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~BlockingClient() {
    if (session_) SSL_free(session_);
    if (context_) SSL_CTX_free(context_);
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  BlockingClient(const BlockingClient&) = delete;
  BlockingClient& operator=(const BlockingClient&) = delete;

  // Shakes hands (for TLS) and sends the request; with `together`, the handshake's last
  // flight and the request leave in one segment.
  bool start(const QByteArray& request, bool together) {
    if (!connected_) return false;
    const int on = 1;
    if (together) ::setsockopt(descriptor_, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    if (tls_) {
      context_ = SSL_CTX_new(TLS_client_method());
      session_ = context_ ? SSL_new(context_) : nullptr;
      if (!session_ || SSL_set_fd(session_, descriptor_) != 1 || SSL_connect(session_) != 1) {
        ERR_clear_error();
        return false;
      }
    }
    const bool sent = send(request);
    const int off = 0;
    if (together) ::setsockopt(descriptor_, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
    return sent;
  }

  // What arrives until `enough` is in or the peer closes (10 s at most per read).
  QByteArray receive(qsizetype enough) {
    QByteArray got;
    char buffer[16 * 1024];
    while (got.size() < enough) {
      const int count = tls_ ? SSL_read(session_, buffer, sizeof buffer)
                             : static_cast<int>(::recv(descriptor_, buffer, sizeof buffer, 0));
      if (count <= 0) break;
      got.append(buffer, count);
    }
    return got;
  }

  // Goes away at once: the server sees a reset, whatever it still writes.
  void reset() {
    const linger now{1, 0};
    ::setsockopt(descriptor_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(descriptor_);
    descriptor_ = -1;
  }

 private:
  bool send(const QByteArray& bytes) {
    if (tls_) return SSL_write(session_, bytes.constData(), static_cast<int>(bytes.size())) > 0;
    return ::send(descriptor_, bytes.constData(), static_cast<size_t>(bytes.size()),
                  MSG_NOSIGNAL) == bytes.size();
  }

  bool tls_;
  int descriptor_ = -1;
  bool connected_ = false;
  SSL_CTX* context_ = nullptr;
  SSL* session_ = nullptr;
};

// Hands the accepted descriptor over instead of making a socket of Qt's for it.
class DescriptorListener : public QTcpServer {
 public:
  qintptr taken = -1;

 protected:
  void incomingConnection(qintptr descriptor) override { taken = descriptor; }
};

TEST(ServerSocketReading, RecordsTheSessionReadAheadReachAReaderOfAFullBuffer) {
  DescriptorListener listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
  const QByteArray payload(160 * 1024, 'p');
  std::atomic<bool> sent = false;
  std::atomic<bool> stop = false;
  std::thread client([&] {
    BlockingClient connection(listener.serverPort(), /*tls=*/true);
    sent = connection.start(payload, /*together=*/false);
    // Stays open, sending nothing more: no notifier tells of the rest.
    for (int i = 0; i < 1500 && !stop; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  ASSERT_TRUE(processEventsUntil([&] { return listener.taken >= 0; }, 10000));
  ServerSocket socket(listener.taken,
                      std::make_shared<const ServerTlsContext>(
                          serverTestIdentity().keyPem, serverTestIdentity().certificatePem));
  // Far less than one record: every read stops at a full buffer, the rest waiting in the
  // session.
  socket.setReadBufferSize(1000);
  QByteArray got;
  QObject::connect(&socket, &ServerSocket::readyRead, [&] { got += socket.readAll(); });
  socket.startServerEncryption();
  ASSERT_TRUE(
      processEventsUntil([&] { return socket.peerAddress() != QHostAddress() && sent; }, 10000));
  const bool whole = processEventsUntil(
      [&] {
        if (got.isEmpty()) got += socket.readAll();  // the owner's first look, as a connection's
        return got.size() >= payload.size();
      },
      10000);
  stop = true;
  client.join();
  EXPECT_TRUE(whole) << got.size();
  EXPECT_EQ(got, payload);
}

TEST(ServerSocketReading, ASenderThatNeverPausesFillsNoMoreThanOneReadBuffer) {
  DescriptorListener listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
  const QByteArray payload(16 * 1024 * 1024, 's');
  std::atomic<bool> done = false;
  std::thread client([&] {
    BlockingClient connection(listener.serverPort(), /*tls=*/true);
    // Blocks once the server stops reading; ends when the server goes.
    connection.start(payload, /*together=*/false);
    done = true;
  });
  ASSERT_TRUE(processEventsUntil([&] { return listener.taken >= 0; }, 10000));
  auto socket = std::make_unique<ServerSocket>(
      listener.taken, std::make_shared<const ServerTlsContext>(
                          serverTestIdentity().keyPem, serverTestIdentity().certificatePem));
  bool encrypted = false;
  QObject::connect(socket.get(), &ServerSocket::encrypted, [&] { encrypted = true; });
  socket->startServerEncryption();
  ASSERT_TRUE(processEventsUntil([&] { return encrypted; }, 10000));
  // Nobody reads: what the socket holds fills its default buffer and no more, however fast
  // bytes come.
  processEventsUntil([] { return false; }, 1000);
  EXPECT_EQ(socket->bytesAvailable(), 1024 * 1024);
  socket->abort();
  socket.reset();
  client.join();
}

using ServerSocketTest = HttpServerFixture;

TEST_P(ServerSocketTest, RequestInTheSameSegmentAsTheHandshakesEndIsAnswered) {
  const bool tls = GetParam() != Transport::plain;
  std::atomic<bool> done = false;
  QByteArray answer;
  std::thread client([&] {
    BlockingClient connection(server_->port(), tls);
    if (connection.start("GET /json HTTP/1.1\r\nhost: x\r\nconnection: close\r\n\r\n",
                         /*together=*/true)) {
      answer = connection.receive(1024);
    }
    done = true;
  });
  // Well inside the idle time-out, after which a request that nobody saw would be dropped.
  EXPECT_TRUE(processEventsUntil([&] { return done.load(); }, 15000));
  client.join();
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.constData();
  EXPECT_TRUE(answer.endsWith(R"({"b":1,"a":"x"})")) << answer.constData();
}

TEST_P(ServerSocketTest, ClientThatResetsDuringALongAnswerLeavesTheServerServing) {
  const bool tls = GetParam() != Transport::plain;
  for (int round = 0; round < 3; ++round) {
    std::atomic<bool> done = false;
    bool started = false;
    std::thread client([&] {
      BlockingClient connection(server_->port(), tls);
      // Asks for a few streamed answers at once and reads none of them.
      QByteArray requests;
      for (int i = 0; i < 8; ++i) requests += "GET /download?name=x HTTP/1.1\r\nhost: x\r\n\r\n";
      started = connection.start(requests, /*together=*/false);
      if (started) connection.receive(1);
      connection.reset();
      done = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return done.load(); }, 15000));
    client.join();
    ASSERT_TRUE(started);
    EXPECT_TRUE(waitNoConnections());
  }
  // Still alive (no SIGPIPE) and answering.
  auto connection = client();
  connection->send("GET /json HTTP/1.1\r\nhost: x\r\n\r\n");
  const auto response = connection->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
}

INSTANTIATE_TEST_SUITE_P(Transports, ServerSocketTest,
                         ::testing::Values(Transport::plain, Transport::tls), [](const auto& info) {
                           return info.param == Transport::plain ? "Plain" : "Tls";
                         });

}  // namespace
}  // namespace bryndle::test
