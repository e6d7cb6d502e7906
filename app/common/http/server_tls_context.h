#pragma once

#include <QByteArray>

#include <memory>

using SSL_CTX = struct ssl_ctx_st;

namespace bryndle {

// The server side of every HTTPS connection from peers, set up once per server from the
// device's PEM key and certificate: TLS 1.2 (ECDHE with AEAD suites only) or later, asks every
// client for a certificate, takes any (peers pin fingerprints, there is no authority) and serves
// clients that present none. No session is resumed: every connection shows its certificate afresh.
class ServerTlsContext {
 public:
  // Throws std::invalid_argument with a readable text when the key or the certificate cannot
  // be read, or do not belong together.
  ServerTlsContext(const QByteArray& privateKeyPem, const QByteArray& certificatePem);
  ~ServerTlsContext();
  ServerTlsContext(const ServerTlsContext&) = delete;
  ServerTlsContext& operator=(const ServerTlsContext&) = delete;

  SSL_CTX* handle() const { return context_.get(); }

 private:
  struct Free {
    void operator()(SSL_CTX* context) const;
  };
  std::unique_ptr<SSL_CTX, Free> context_;
};

}  // namespace bryndle
