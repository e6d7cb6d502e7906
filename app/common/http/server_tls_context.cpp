#include "common/http/server_tls_context.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <stdexcept>

#include "common/http/tls_configuration.h"
#include "common/util/openssl_handle.h"

namespace bryndle {
namespace {

using PemSource = OpenSslHandle<BIO, BIO_free>;

PemSource pemSource(const QByteArray& pem) {
  return PemSource(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
}

// Any certificate a client shows is taken: what counts is its fingerprint, which the routes
// read.
int acceptAnyCertificate(int, X509_STORE_CTX*) { return 1; }

}  // namespace

void ServerTlsContext::Free::operator()(SSL_CTX* context) const { SSL_CTX_free(context); }

ServerTlsContext::ServerTlsContext(const QByteArray& privateKeyPem,
                                   const QByteArray& certificatePem) {
  PemSource certificateSource = pemSource(certificatePem);
  const OpenSslHandle<X509, X509_free> certificate(
      certificateSource ? PEM_read_bio_X509(certificateSource.get(), nullptr, nullptr, nullptr)
                        : nullptr);
  PemSource keySource = pemSource(privateKeyPem);
  const OpenSslHandle<EVP_PKEY, EVP_PKEY_free> key(
      keySource ? PEM_read_bio_PrivateKey(keySource.get(), nullptr, nullptr, nullptr) : nullptr);
  ERR_clear_error();
  if (!certificate) throw std::invalid_argument("The server certificate cannot be read");
  if (!key) throw std::invalid_argument("The server private key cannot be read");

  context_.reset(SSL_CTX_new(TLS_server_method()));
  SSL_CTX* context = context_.get();
  if (!context || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_cipher_list(context, kTls12CipherList) != 1 ||
      SSL_CTX_use_certificate(context, certificate.get()) != 1) {
    ERR_clear_error();
    throw std::invalid_argument("The server certificate cannot be used");
  }
  if (SSL_CTX_use_PrivateKey(context, key.get()) != 1 || SSL_CTX_check_private_key(context) != 1) {
    ERR_clear_error();
    throw std::invalid_argument("The server private key does not belong to its certificate");
  }
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_CLIENT_ONCE, acceptAnyCertificate);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_num_tickets(context, 0);
  SSL_CTX_set_options(context,
                      SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Writes may go out a record at a time and be retried from a buffer that has moved.
  SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // One read from the socket takes in as many records as have arrived, not one record's head
  // and then its body.
  SSL_CTX_set_read_ahead(context, 1);
  SSL_CTX_set_default_read_buffer_len(context, 64 * 1024);
}

ServerTlsContext::~ServerTlsContext() = default;

}  // namespace bryndle
