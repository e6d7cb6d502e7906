// Which TLS suites the server accepts and the client offers: under TLS 1.2 only ECDHE key
// exchange with AEAD, under TLS 1.3 its three suites, the client's AES-128-GCM first.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/http/client_tls_context.h"
#include "network/server/http_server_fixture.h"

namespace bryndle::test {
namespace {

// Shakes hands with the server on 127.0.0.1 offering only `suite` under `version`; answers
// whether the handshake succeeded. Runs on a thread of its own while the server's loop turns.
bool handshakeSucceeds(quint16 port, int version, const std::string& suite, bool& configured) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  // Minimum and maximum are the same, so the handshake cannot settle on another version, where a
  // suite not under test might be agreed.
  SSL_CTX_set_min_proto_version(context, version);
  SSL_CTX_set_max_proto_version(context, version);
  // Security level 0, so that the client offers even what its library would rather not.
  configured = version == TLS1_3_VERSION
                   ? SSL_CTX_set_ciphersuites(context, suite.c_str()) == 1
                   : SSL_CTX_set_cipher_list(context, (suite + ":@SECLEVEL=0").c_str()) == 1;
  // The TLS 1.3 suite list takes no "@SECLEVEL" entry, so the level is set on the context to cover
  // that branch as well.
  SSL_CTX_set_security_level(context, 0);
  const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Bounds each blocking read at 10 s, so a server that stays silent ends the handshake as a
  // failure and the thread can be joined.
  const timeval limit{10, 0};
  ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  bool succeeded = false;
  SSL* session = nullptr;
  // Without a configured suite no connection is tried. The result is then false as for a refusal,
  // and the caller has to look at `configured` to tell the two apart.
  if (configured &&
      ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    session = SSL_new(context);
    // The agreed suite is compared by name as well, so a handshake that completed with a different
    // one does not count as success.
    succeeded = SSL_set_fd(session, descriptor) == 1 && SSL_connect(session) == 1 &&
                SSL_get_current_cipher(session) != nullptr &&
                suite == SSL_CIPHER_get_name(SSL_get_current_cipher(session));
  }
  ERR_clear_error();
  // SSL_set_fd leaves the descriptor with the caller, so freeing the session does not close it and
  // it needs its own close.
  if (session) SSL_free(session);
  SSL_CTX_free(context);
  ::close(descriptor);
  return succeeded;
}

using TlsSuitesTest = HttpServerFixture;

// The server runs on this thread's event loop while the client blocks on another thread; a
// blocking handshake on this one would wait for a server that never gets its turn.
TEST_P(TlsSuitesTest, ServerAcceptsOnlyForwardSecretAeadSuites) {
  struct Case {
    int version;
    const char* suite;
    bool accepted;
  };
  const Case cases[] = {
      {TLS1_3_VERSION, "TLS_AES_128_GCM_SHA256", true},
      {TLS1_3_VERSION, "TLS_AES_256_GCM_SHA384", true},
      {TLS1_3_VERSION, "TLS_CHACHA20_POLY1305_SHA256", true},
      {TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256", true},
      {TLS1_2_VERSION, "ECDHE-RSA-AES256-GCM-SHA384", true},
      {TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305", true},
      // ECDHE, but CBC.
      {TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA256", false},
      {TLS1_2_VERSION, "ECDHE-RSA-AES256-SHA384", false},
      {TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA", false},
      {TLS1_2_VERSION, "ECDHE-RSA-AES256-SHA", false},
      // Plain RSA key exchange: no forward secrecy.
      {TLS1_2_VERSION, "AES128-GCM-SHA256", false},
      {TLS1_2_VERSION, "AES256-GCM-SHA384", false},
      {TLS1_2_VERSION, "AES128-SHA256", false},
      {TLS1_2_VERSION, "AES256-SHA256", false},
      {TLS1_2_VERSION, "AES128-SHA", false},
      {TLS1_2_VERSION, "AES256-SHA", false},
      // Finite-field Diffie-Hellman.
      {TLS1_2_VERSION, "DHE-RSA-AES128-GCM-SHA256", false},
      {TLS1_2_VERSION, "DHE-RSA-CHACHA20-POLY1305", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.suite);
    // Set last in the thread, after both results are written. The results themselves are read
    // after join(), so they can be plain bools.
    std::atomic<bool> done = false;
    bool succeeded = false;
    bool configured = false;
    std::thread client([&] {
      succeeded = handshakeSucceeds(server_->port(), test.version, test.suite, configured);
      done = true;
    });
    const bool ended = processEventsUntil([&] { return done.load(); }, 20000);
    // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
    // that is still joinable ends the whole process.
    client.join();
    ASSERT_TRUE(ended);
    // A suite missing from the local OpenSSL would fail its handshake too and pass for a refusal
    // in the rows that expect false.
    ASSERT_TRUE(configured) << "the test's own client cannot offer this suite";
    EXPECT_EQ(succeeded, test.accepted);
  }
  // Refused handshakes must not leave connections behind on the server either.
  EXPECT_TRUE(waitNoConnections());
}

INSTANTIATE_TEST_SUITE_P(Transports, TlsSuitesTest, ::testing::Values(Transport::tls),
                         transportName);

TEST(ClientTlsSuites, ClientOffersTls13SuitesThenForwardSecretAeadOnly) {
  const ClientTlsContext tls(clientTestIdentity().certificatePem, clientTestIdentity().keyPem);
  SSL* session = SSL_new(tls.handle());
  ASSERT_NE(session, nullptr);
  // No connection is made; the session just takes the client's role, so that its list is the one a
  // client would offer.
  SSL_set_connect_state(session);
  // What the client's hello lists, in its order.
  STACK_OF(SSL_CIPHER)* offered = SSL_get1_supported_ciphers(session);
  std::vector<std::string> names;
  for (int i = 0; i < sk_SSL_CIPHER_num(offered); ++i)
    names.emplace_back(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(offered, i)));
  // The "get1" call hands over the list but not the ciphers in it, so only the stack is freed,
  // after the names were copied into strings.
  sk_SSL_CIPHER_free(offered);
  SSL_free(session);
  // The order is part of the check: the three TLS 1.3 suites come first, then AES-128, AES-256 and
  // ChaCha20 in turn, each with ECDSA before RSA.
  const std::vector<std::string> expected{
      "TLS_AES_128_GCM_SHA256",       "TLS_AES_256_GCM_SHA384",
      "TLS_CHACHA20_POLY1305_SHA256", "ECDHE-ECDSA-AES128-GCM-SHA256",
      "ECDHE-RSA-AES128-GCM-SHA256",  "ECDHE-ECDSA-AES256-GCM-SHA384",
      "ECDHE-RSA-AES256-GCM-SHA384",  "ECDHE-ECDSA-CHACHA20-POLY1305",
      "ECDHE-RSA-CHACHA20-POLY1305",
  };
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace bryndle::test
