#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "common/util/openssl_handle.h"
#include "core/record_text.h"
#include "provider/security_context.h"

namespace bryndle {
namespace {

using Bio = OpenSslHandle<BIO, BIO_free>;
using Cert = OpenSslHandle<X509, X509_free>;
using Key = OpenSslHandle<EVP_PKEY, EVP_PKEY_free>;
using BigNumber = OpenSslHandle<BIGNUM, BN_free>;

Bio bioOf(const QString& text) {
  // A memory BIO that owns its copy of the text.
  const QByteArray bytes = text.toLatin1();
  Bio bio(BIO_new(BIO_s_mem()));
  BIO_write(bio.get(), bytes.constData(), int(bytes.size()));
  return bio;
}

class SecurityContextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { context = new StoredSecurityContext(generateSecurityContext()); }
  static void TearDownTestSuite() { delete context; }
  static Cert certificate() {
    return Cert(PEM_read_bio_X509(bioOf(context->certificate).get(), nullptr, nullptr, nullptr));
  }
  static StoredSecurityContext* context;
};
StoredSecurityContext* SecurityContextTest::context = nullptr;

TEST_F(SecurityContextTest, CertificateMatchesTheIdentityTable) {
  const Cert cert = certificate();
  ASSERT_TRUE(cert);
  EXPECT_EQ(X509_get_version(cert.get()), X509_VERSION_3);
  EXPECT_EQ(ASN1_INTEGER_get(X509_get0_serialNumber(cert.get())), 1);
  EXPECT_EQ(X509_get_ext_count(cert.get()), 0);

  const X509_ALGOR* algorithm = nullptr;
  X509_get0_signature(nullptr, &algorithm, cert.get());
  const ASN1_OBJECT* oid = nullptr;
  int parameterType = 0;
  X509_ALGOR_get0(&oid, &parameterType, nullptr, algorithm);
  EXPECT_EQ(OBJ_obj2nid(oid), NID_sha256WithRSAEncryption);
  EXPECT_EQ(parameterType, V_ASN1_NULL);

  const ASN1_TIME* notBefore = X509_get0_notBefore(cert.get());
  const ASN1_TIME* notAfter = X509_get0_notAfter(cert.get());
  EXPECT_EQ(ASN1_STRING_type(notBefore), V_ASN1_UTCTIME);
  EXPECT_EQ(ASN1_STRING_type(notAfter), V_ASN1_UTCTIME);
  int days = 0, seconds = 0;
  ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, notBefore, notAfter), 1);
  EXPECT_EQ(days, 3650);
  EXPECT_EQ(seconds, 0);
  EXPECT_LE(X509_cmp_current_time(notBefore), 0);

  const X509_NAME* subject = X509_get_subject_name(cert.get());
  EXPECT_EQ(X509_NAME_cmp(subject, X509_get_issuer_name(cert.get())), 0);
  const struct {
    int nid;
    const char* value;
  } expected[] = {{NID_commonName, "Skiffra User"}, {NID_organizationName, ""},
                  {NID_organizationalUnitName, ""}, {NID_localityName, ""},
                  {NID_stateOrProvinceName, ""},    {NID_countryName, ""}};
  ASSERT_EQ(X509_NAME_entry_count(subject), 6);
  for (int i = 0; i < 6; ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, i);
    EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)), expected[i].nid) << i;
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
    EXPECT_EQ(ASN1_STRING_type(value), V_ASN1_PRINTABLESTRING) << i;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                         ASN1_STRING_length(value)),
              QByteArray(expected[i].value));
  }

  EVP_PKEY* publicKey = X509_get0_pubkey(cert.get());
  ASSERT_EQ(EVP_PKEY_get_base_id(publicKey), EVP_PKEY_RSA);
  EXPECT_EQ(EVP_PKEY_get_bits(publicKey), 2048);
  BIGNUM* raw = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(publicKey, "e", &raw), 1);
  BigNumber exponent(raw);
  EXPECT_EQ(BN_get_word(exponent.get()), 65537u);
  EXPECT_EQ(X509_verify(cert.get(), publicKey), 1);
}

TEST_F(SecurityContextTest, PemTextsHaveTheirExactShapes) {
  const QRegularExpression privateShape(QStringLiteral(
      "\\A-----BEGIN RSA PRIVATE KEY-----\\n([A-Za-z0-9+/]{64}\\n)*[A-Za-z0-9+/=]{1,64}\\n"
      "-----END RSA PRIVATE KEY-----\\z"));
  const QRegularExpression publicShape(QStringLiteral(
      "\\A-----BEGIN PUBLIC KEY-----\\n([A-Za-z0-9+/=]{1,64}\\n)+-----END PUBLIC KEY-----\\z"));
  const QRegularExpression certificateShape(QStringLiteral(
      "\\A-----BEGIN CERTIFICATE-----\\n([A-Za-z0-9+/]{64}\\r\\n)*[A-Za-z0-9+/=]{1,64}\\n"
      "-----END CERTIFICATE-----\\z"));
  EXPECT_TRUE(privateShape.match(context->privateKey).hasMatch());
  EXPECT_TRUE(publicShape.match(context->publicKey).hasMatch()) << context->publicKey.toStdString();
  EXPECT_TRUE(certificateShape.match(context->certificate).hasMatch());
}

TEST_F(SecurityContextTest, KeysBelongToTheCertificate) {
  const Key privateKey(
      PEM_read_bio_PrivateKey(bioOf(context->privateKey).get(), nullptr, nullptr, nullptr));
  const Key publicKey(
      PEM_read_bio_PUBKEY(bioOf(context->publicKey).get(), nullptr, nullptr, nullptr));
  ASSERT_TRUE(privateKey);
  ASSERT_TRUE(publicKey);
  const Cert cert = certificate();
  EXPECT_EQ(EVP_PKEY_eq(privateKey.get(), X509_get0_pubkey(cert.get())), 1);
  EXPECT_EQ(EVP_PKEY_eq(publicKey.get(), X509_get0_pubkey(cert.get())), 1);

  // PKCS#1 RSAPrivateKey: the version is followed by the modulus, not by an algorithm.
  QString body = context->privateKey;
  body.remove(QStringLiteral("-----BEGIN RSA PRIVATE KEY-----"))
      .remove(QStringLiteral("-----END RSA PRIVATE KEY-----"))
      .remove(QLatin1Char('\n'));
  const QByteArray der = QByteArray::fromBase64(body.toLatin1());
  ASSERT_GT(der.size(), 8);
  EXPECT_EQ(der.mid(4, 3), QByteArray("\x02\x01\x00", 3));
  EXPECT_EQ(der[7], char(0x02));
}

TEST_F(SecurityContextTest, FingerprintIsSha256OfTheCertificateWhateverTheLineEnds) {
  const Cert cert = certificate();
  unsigned char digest[32];
  unsigned int size = 0;
  ASSERT_EQ(X509_digest(cert.get(), EVP_sha256(), digest, &size), 1);
  const QString expected = QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex().toUpper());
  EXPECT_EQ(context->certificateHash, expected);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A[0-9A-F]{64}\\z")).match(expected).hasMatch());

  QString lineFeeds = context->certificate;
  lineFeeds.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QString carriageReturns = lineFeeds;
  carriageReturns.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  EXPECT_EQ(calculateHashOfCertificate(lineFeeds), expected);
  EXPECT_EQ(calculateHashOfCertificate(carriageReturns), expected);
  EXPECT_EQ(extractPublicKeyFromCertificate(lineFeeds), context->publicKey);
}

TEST_F(SecurityContextTest, BadCertificateTextIsAnErrorNotAnEmptyFingerprint) {
  EXPECT_THROW(calculateHashOfCertificate(QString()), SecurityContextError);
  EXPECT_THROW(calculateHashOfCertificate(QStringLiteral("-----BEGIN CERTIFICATE-----\n%%%\n")),
               SecurityContextError);
  EXPECT_THROW(extractPublicKeyFromCertificate(QStringLiteral("AAAA")), SecurityContextError);
}

TEST_F(SecurityContextTest, EveryGenerationIsANewIdentity) {
  const StoredSecurityContext other = generateSecurityContext();
  EXPECT_NE(other.certificateHash, context->certificateHash);
  EXPECT_NE(other.privateKey, context->privateKey);
}

TEST_F(SecurityContextTest, JsonRoundTripKeepsKeyOrderAndTextFormHidesSecrets) {
  const QString json = encodeSecurityContext(*context);
  EXPECT_TRUE(json.startsWith(QStringLiteral("{\"privateKey\":")));
  EXPECT_LT(json.indexOf(QStringLiteral("\"publicKey\"")),
            json.indexOf(QStringLiteral("\"certificate\"")));
  EXPECT_LT(json.indexOf(QStringLiteral("\"certificate\"")),
            json.indexOf(QStringLiteral("\"certificateHash\"")));
  EXPECT_EQ(decodeSecurityContext(json), *context);
  EXPECT_EQ(
      toText(*context),
      QStringLiteral(
          "StoredSecurityContext(<privateKey>, <publicKey>, <certificate>, <certificateHash>)"));
  EXPECT_THROW(decodeSecurityContext(QStringLiteral("[1]")), SecurityContextError);
  EXPECT_THROW(decodeSecurityContext(QStringLiteral("{\"privateKey\":\"a\"}")),
               SecurityContextError);
  EXPECT_THROW(decodeSecurityContext(QStringLiteral("{\"priv")), SecurityContextError);
}

}  // namespace
}  // namespace bryndle
