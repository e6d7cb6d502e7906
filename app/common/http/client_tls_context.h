#pragma once

#include <QByteArray>

#include <memory>

using SSL_CTX = struct ssl_ctx_st;

namespace bryndle {

// The client side of every HTTPS connection to peers, set up once per client from the
// device's PEM certificate and RSA key: TLS 1.2 (ECDHE with AEAD suites only) or later, the
// device's certificate presented, no server name sent, only HTTP/1.1 offered, and no chain verified
// (a peer's certificate is pinned by its fingerprint instead, after the handshake). Shared by the
// connections of one client; OpenSSL's context may be used from any thread.
class ClientTlsContext {
 public:
  // Throws std::invalid_argument when the certificate or the key cannot be read.
  ClientTlsContext(const QByteArray& certificatePem, const QByteArray& privateKeyPem);
  ~ClientTlsContext();
  ClientTlsContext(const ClientTlsContext&) = delete;
  ClientTlsContext& operator=(const ClientTlsContext&) = delete;

  SSL_CTX* handle() const { return context_.get(); }
  // Whether the key belongs to the certificate; no connection is made with a pair that does
  // not.
  bool keyMatches() const { return keyMatches_; }

 private:
  struct Free {
    void operator()(SSL_CTX* context) const;
  };
  std::unique_ptr<SSL_CTX, Free> context_;
  bool keyMatches_ = false;
};

}  // namespace bryndle
