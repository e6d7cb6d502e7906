/*
 * Builds an RSA key and a certificate signed with that same key, and hands out both as PEM text
 * along with the certificate's fingerprint. The OpenSSL handles sit in owning pointers, so a
 * failed step can throw without leaking. The shared accessors create their identity at first use
 * and keep it until the program ends; a test that needs an expired or separate one calls the
 * generator itself.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace bryndle::test {

// A self-signed identity made at test time, so that no private key is ever committed.
struct TestIdentity {
  QByteArray certificatePem;
  QByteArray privateKeyPem;  // PKCS#1, as the device's own identity is kept
  QString fingerprint;       // SHA-256 of the DER certificate, upper-case hexadecimal
};

namespace detail {

template <class T, void (*Free)(T*)>
struct OpenSslDeleter {
  void operator()(T* handle) const { Free(handle); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using CertificatePointer = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using BioPointer = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;

// The pointer leads into the BIO's own memory, so the bytes are copied while the BIO is still
// alive.
inline QByteArray drain(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return QByteArray(data, static_cast<qsizetype>(length));
}

inline void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

}  // namespace detail

inline TestIdentity generateTestIdentity(const char* commonName, bool expired = false) {
  constexpr long kDay = 24 * 3600;
  using namespace detail;
  KeyPointer key(EVP_RSA_gen(2048));
  require(key != nullptr, "RSA key generation failed");

  CertificatePointer certificate(X509_new());
  require(certificate != nullptr, "X509_new failed");
  // X.509 versions count from zero, so 2 means v3.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  // Offsets in seconds from now: an expired certificate was valid from 60 to 30 days ago, a normal
  // one starts now and lasts 30 days.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), expired ? -60 * kDay : 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), expired ? -30 * kDay : 30 * kDay);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // The name is copied into the issuer field, so its CN entry must already be in place.
  X509_set_issuer_name(certificate.get(), name);
  // The signature covers the fields set above, so signing comes last. Success returns the
  // signature's size, hence the test for more than 0.
  require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "X509_sign failed");

  TestIdentity identity;
  BioPointer certificateBio(BIO_new(BIO_s_mem()));
  require(PEM_write_bio_X509(certificateBio.get(), certificate.get()) == 1, "PEM certificate");
  identity.certificatePem = drain(certificateBio.get());

  BioPointer keyBio(BIO_new(BIO_s_mem()));
  // The traditional form writes an RSA key as PKCS#1, where PEM_write_bio_PrivateKey would write
  // PKCS#8. No cipher is given, so the key is unencrypted.
  require(PEM_write_bio_PrivateKey_traditional(keyBio.get(), key.get(), nullptr, nullptr, 0,
                                               nullptr, nullptr) == 1,
          "PEM key");
  identity.privateKeyPem = drain(keyBio.get());

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  require(X509_digest(certificate.get(), EVP_sha256(), digest, &digestLength) == 1, "digest");
  // The 32 digest bytes become 64 characters.
  identity.fingerprint = QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(digest), digestLength).toHex().toUpper());
  return identity;
}

// Key generation is slow: every test of a program shares these identities.
inline const TestIdentity& serverIdentity() {
  static const TestIdentity identity = generateTestIdentity("Server");
  return identity;
}
inline const TestIdentity& clientIdentity() {
  static const TestIdentity identity = generateTestIdentity("Client");
  return identity;
}
inline const TestIdentity& strangerIdentity() {
  static const TestIdentity identity = generateTestIdentity("Stranger");
  return identity;
}

}  // namespace bryndle::test
