#include "common/http/client_tls_context.h"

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
using TlsContextCertificate = OpenSslHandle<X509, X509_free>;
using TlsContextKey = OpenSslHandle<EVP_PKEY, EVP_PKEY_free>;

PemSource pemSource(const QByteArray& pem) {
  return PemSource(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
}

// Only HTTP/1.1 is offered: the peers' servers speak nothing else.
constexpr unsigned char kHttp11Alpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};

// TLS 1.3's suites, AES-128-GCM first: as safe as the others, and with the processor's AES
// instructions the cheapest to encrypt and to decrypt, for both ends of a transfer (a sixth
// less than AES-256-GCM, the library's first choice).
constexpr char kTls13Suites[] =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

}  // namespace

void ClientTlsContext::Free::operator()(SSL_CTX* context) const { SSL_CTX_free(context); }

ClientTlsContext::ClientTlsContext(const QByteArray& certificatePem,
                                   const QByteArray& privateKeyPem) {
  PemSource certificateSource = pemSource(certificatePem);
  const TlsContextCertificate certificate(
      certificateSource ? PEM_read_bio_X509(certificateSource.get(), nullptr, nullptr, nullptr)
                        : nullptr);
  PemSource keySource = pemSource(privateKeyPem);
  const TlsContextKey key(
      keySource ? PEM_read_bio_PrivateKey(keySource.get(), nullptr, nullptr, nullptr) : nullptr);
  ERR_clear_error();
  if (!certificate) throw std::invalid_argument("The client certificate is not a PEM certificate");
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    throw std::invalid_argument("The client key is not a PEM RSA private key");
  }

  context_.reset(SSL_CTX_new(TLS_client_method()));
  SSL_CTX* context = context_.get();
  if (!context || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_ciphersuites(context, kTls13Suites) != 1 ||
      SSL_CTX_set_cipher_list(context, kTls12CipherList) != 1 ||
      SSL_CTX_set_alpn_protos(context, kHttp11Alpn, sizeof kHttp11Alpn) != 0 ||
      SSL_CTX_use_certificate(context, certificate.get()) != 1) {
    ERR_clear_error();
    throw std::runtime_error("The TLS client cannot be set up");
  }
  // A key that does not belong to the certificate fails every connection, as it always did,
  // rather than the client.
  keyMatches_ = SSL_CTX_use_PrivateKey(context, key.get()) == 1;
  ERR_clear_error();
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  // Every connection shows its certificate afresh: a resumed session would skip the
  // certificate that the fingerprint check reads.
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  // An answer that ends with the connection may end without TLS's own closing word, as
  // it always could.
  SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
}

ClientTlsContext::~ClientTlsContext() = default;

}  // namespace bryndle
