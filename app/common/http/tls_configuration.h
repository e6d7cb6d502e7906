#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QString>

namespace bryndle {

// What TLS 1.2 may use, server and client alike: ECDHE key exchange only (forward secrecy)
// with AEAD only (AES-GCM, ChaCha20-Poly1305); AES-128-GCM first, the cheapest with the
// processor's AES instructions. TLS 1.3 has no other kind of suite.
inline constexpr char kTls12CipherList[] =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// SHA-256 of the certificate's DER bytes as 64 upper-case hex digits: how peers are told apart.
QString certificateFingerprint(const QSslCertificate& certificate);
// The same from the DER bytes themselves.
QString derFingerprint(const QByteArray& certificateDer);

}  // namespace bryndle
