#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace bryndle {

// Whether a connection whose peer presented the certificate `peerCertificateDer` (empty for
// none) may carry a request that expects `expectedFingerprint` (SHA-256 of the DER
// certificate, upper-case hexadecimal). No (or an empty) expectation takes any peer; otherwise
// the peer must present a certificate with exactly that fingerprint.
bool peerMatchesFingerprint(const QByteArray& peerCertificateDer,
                            const std::optional<QString>& expectedFingerprint);

}  // namespace bryndle
