#include "provider/security_context.h"

#include "common/util/openssl_handle.h"
#include "core/record_json.h"

#include <QCryptographicHash>
#include <QStringList>

#include <ctime>
#include <memory>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace bryndle {

namespace {

using PrivateKey = OpenSslHandle<EVP_PKEY, EVP_PKEY_free>;
using KeyContext = OpenSslHandle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using BigNumber = OpenSslHandle<BIGNUM, BN_free>;
using Certificate = OpenSslHandle<X509, X509_free>;

constexpr int kModulusBits = 2048;
constexpr unsigned long kPublicExponent = 65537;
constexpr long kValidDays = 3650;

[[noreturn]] void fail(const char* what) { throw SecurityContextError(what); }

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

template <class T, class Encode>
QByteArray derOf(const T* handle, Encode encode, const char* what) {
  const int size = encode(handle, nullptr);
  check(size > 0, what);
  QByteArray der(size, Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  check(encode(handle, &out) == size, what);
  return der;
}

QStringList base64Lines(const QByteArray& der) {
  const QString text = QString::fromLatin1(der.toBase64());
  QStringList lines;
  for (qsizetype i = 0; i < text.size(); i += 64) lines.append(text.mid(i, 64));
  return lines;
}

QByteArray certificateDer(const QString& pem) {
  QString normalized = pem;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QString body;
  for (const QString& line : normalized.split(QLatin1Char('\n'))) {
    if (!line.isEmpty() && !line.startsWith(QLatin1String("---"))) body += line;
  }
  auto decoded =
      QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // An empty fingerprint would match a peer that sent none, so bad text is an error.
  if (!decoded || decoded.decoded.isEmpty()) fail("The certificate text is not base64");
  return *decoded;
}

PrivateKey generateKey() {
  KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
  BigNumber exponent(BN_new());
  check(context && exponent && BN_set_word(exponent.get(), kPublicExponent) == 1 &&
            EVP_PKEY_keygen_init(context.get()) == 1 &&
            EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), kModulusBits) == 1 &&
            EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), exponent.get()) == 1,
        "Cannot prepare the key generation");
  EVP_PKEY* raw = nullptr;
  check(EVP_PKEY_keygen(context.get(), &raw) == 1, "Cannot generate the key pair");
  return PrivateKey(raw);
}

void addNameEntry(X509_NAME* name, const char* field, const char* value) {
  check(X509_NAME_add_entry_by_txt(name, field, V_ASN1_PRINTABLESTRING,
                                   reinterpret_cast<const unsigned char*>(value), -1, -1, 0) == 1,
        "Cannot build the certificate name");
}

Certificate buildCertificate(EVP_PKEY* key) {
  Certificate certificate(X509_new());
  check(certificate != nullptr, "Cannot create the certificate");
  X509* x = certificate.get();
  const std::time_t now = std::time(nullptr);
  check(X509_set_version(x, X509_VERSION_3) == 1 &&
            ASN1_INTEGER_set(X509_get_serialNumber(x), 1) == 1 &&
            ASN1_UTCTIME_set(X509_getm_notBefore(x), now) != nullptr &&
            ASN1_UTCTIME_set(X509_getm_notAfter(x), now + kValidDays * 24 * 60 * 60) != nullptr,
        "Cannot fill the certificate");
  X509_NAME* subject = X509_get_subject_name(x);
  addNameEntry(subject, "CN", "Skiffra User");
  for (const char* field : {"O", "OU", "L", "ST", "C"}) addNameEntry(subject, field, "");
  check(X509_set_issuer_name(x, subject) == 1 && X509_set_pubkey(x, key) == 1,
        "Cannot fill the certificate");
  check(X509_sign(x, key, EVP_sha256()) > 0, "Cannot sign the certificate");
  return certificate;
}

}  // namespace

StoredSecurityContext generateSecurityContext() {
  const PrivateKey key = generateKey();
  const Certificate certificate = buildCertificate(key.get());

  const QByteArray certificateBytes =
      derOf(certificate.get(), i2d_X509, "Cannot encode the certificate");
  const QString certificatePem = QStringLiteral("-----BEGIN CERTIFICATE-----\n") +
                                 base64Lines(certificateBytes).join(QStringLiteral("\r\n")) +
                                 QStringLiteral("\n-----END CERTIFICATE-----");

  // The traditional form of an RSA key is PKCS#1 RSAPrivateKey.
  QByteArray keyBytes = derOf(key.get(), i2d_PrivateKey, "Cannot encode the private key");
  const QString privatePem = QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n") +
                             base64Lines(keyBytes).join(QLatin1Char('\n')) +
                             QStringLiteral("\n-----END RSA PRIVATE KEY-----");
  keyBytes.fill('\0');

  return StoredSecurityContext{
      .privateKey = privatePem,
      .publicKey = extractPublicKeyFromCertificate(certificatePem),
      .certificate = certificatePem,
      .certificateHash = calculateHashOfCertificate(certificatePem),
  };
}

QString calculateHashOfCertificate(const QString& certificatePem) {
  return QString::fromLatin1(
      QCryptographicHash::hash(certificateDer(certificatePem), QCryptographicHash::Sha256)
          .toHex()
          .toUpper());
}

QString extractPublicKeyFromCertificate(const QString& certificatePem) {
  const QByteArray der = certificateDer(certificatePem);
  const auto* in = reinterpret_cast<const unsigned char*>(der.constData());
  const Certificate certificate(d2i_X509(nullptr, &in, long(der.size())));
  if (!certificate) fail("The text is not a certificate");
  const QByteArray publicKey = derOf(X509_get_X509_PUBKEY(certificate.get()), i2d_X509_PUBKEY,
                                     "Cannot encode the public key");
  QString pem = QStringLiteral("-----BEGIN PUBLIC KEY-----\n");
  for (const QString& line : base64Lines(publicKey)) pem += line + QLatin1Char('\n');
  pem += QStringLiteral("-----END PUBLIC KEY-----");
  return pem;
}

QString encodeSecurityContext(const StoredSecurityContext& context) {
  return QString::fromStdString(dumpJson(toJson(context)));
}

StoredSecurityContext decodeSecurityContext(const QString& json) {
  try {
    return deserialize<StoredSecurityContext>(json.toStdString());
  } catch (const std::exception& error) {
    throw SecurityContextError(error.what());
  }
}

}  // namespace bryndle
