/*
 * Checks a peer's certificate against an expected fingerprint by exact text, so letter case
 * counts. The missing expectation is tested first, which lets certificate-less connections
 * through.
 */
#include "common/http/certificate_pinning.h"

#include "common/http/tls_configuration.h"

namespace bryndle {

bool peerMatchesFingerprint(const QByteArray& peerCertificateDer,
                            const std::optional<QString>& expectedFingerprint) {
  if (!expectedFingerprint || expectedFingerprint->isEmpty()) return true;
  if (peerCertificateDer.isEmpty()) return false;
  return derFingerprint(peerCertificateDer) == *expectedFingerprint;
}

}  // namespace bryndle
