/*
 * Computes a certificate's fingerprint and compares it as text with an expected one.
 */
#include "provider/network/http/certificate_pinning.h"

#include <QCryptographicHash>

namespace bryndle {

QString certificateFingerprint(const QSslCertificate& certificate) {
  return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex().toUpper());
}

bool peerMatchesFingerprint(const QSslCertificate& peerCertificate,
                            const std::optional<QString>& expectedFingerprint) {
  if (!expectedFingerprint || expectedFingerprint->isEmpty()) return true;
  if (peerCertificate.isNull()) return false;
  // The comparison is case-sensitive, so an expectation written in lower-case hexadecimal digits
  // does not match.
  return certificateFingerprint(peerCertificate) == *expectedFingerprint;
}

}  // namespace bryndle
