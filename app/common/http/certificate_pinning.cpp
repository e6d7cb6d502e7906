#include "common/http/certificate_pinning.h"

#include "common/http/tls_configuration.h"

namespace bryndle {

bool peerMatchesFingerprint(const QSslCertificate& peerCertificate,
                            const std::optional<QString>& expectedFingerprint) {
  if (!expectedFingerprint || expectedFingerprint->isEmpty()) return true;
  if (peerCertificate.isNull()) return false;
  return certificateFingerprint(peerCertificate) == *expectedFingerprint;
}

}  // namespace bryndle
