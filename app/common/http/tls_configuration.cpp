/*
 * Turns a certificate into its fingerprint text; both functions hash the same DER bytes, so their
 * results compare directly.
 */
#include "common/http/tls_configuration.h"

#include <QCryptographicHash>

namespace bryndle {

QString certificateFingerprint(const QSslCertificate& certificate) {
  return derFingerprint(certificate.toDer());
}

QString derFingerprint(const QByteArray& certificateDer) {
  return QString::fromLatin1(
      QCryptographicHash::hash(certificateDer, QCryptographicHash::Sha256).toHex().toUpper());
}

}  // namespace bryndle
