#include "common/http/tls_configuration.h"

#include <QCryptographicHash>
#include <QSslKey>
#include <QSslSocket>

#include <stdexcept>

namespace bryndle {

QString certificateFingerprint(const QSslCertificate& certificate) {
  return derFingerprint(certificate.toDer());
}

QString derFingerprint(const QByteArray& certificateDer) {
  return QString::fromLatin1(
      QCryptographicHash::hash(certificateDer, QCryptographicHash::Sha256).toHex().toUpper());
}

QSslConfiguration serverTlsConfiguration(const QByteArray& privateKeyPem,
                                         const QByteArray& certificatePem) {
  const QSslCertificate certificate(certificatePem, QSsl::Pem);
  if (certificate.isNull()) throw std::invalid_argument("The server certificate cannot be read");
  QSslKey key(privateKeyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
  if (key.isNull()) key = QSslKey(privateKeyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
  if (key.isNull()) throw std::invalid_argument("The server private key cannot be read");

  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(certificate);
  configuration.setPrivateKey(key);
  configuration.setProtocol(QSsl::TlsV1_2OrLater);
  configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
  return configuration;
}

}  // namespace bryndle
