#pragma once

#include <QSslCertificate>
#include <QString>

#include <optional>

namespace bryndle {

// SHA-256 of the certificate's DER bytes as 64 upper-case hexadecimal digits: the form in
// which devices publish their fingerprints.
QString certificateFingerprint(const QSslCertificate& certificate);

// Whether a connection whose peer presented `peerCertificate` may carry a request that
// expects `expectedFingerprint`. No (or an empty) expectation takes any peer; otherwise the
// peer must present a certificate with exactly that fingerprint.
bool peerMatchesFingerprint(const QSslCertificate& peerCertificate,
                            const std::optional<QString>& expectedFingerprint);

}  // namespace bryndle
