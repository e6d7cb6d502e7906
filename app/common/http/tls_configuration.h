#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace bryndle {

// SHA-256 of the certificate's DER bytes as 64 upper-case hex digits: how peers are told apart.
QString certificateFingerprint(const QSslCertificate& certificate);
// The same from the DER bytes themselves.
QString derFingerprint(const QByteArray& certificateDer);

// The TLS server's configuration from the device's PEM key and certificate: TLS 1.2 or later,
// asks every client for a certificate, takes any (peers pin fingerprints, there is no
// authority) and serves clients that present none. Throws std::invalid_argument with a
// readable text when the key or the certificate cannot be read.
QSslConfiguration serverTlsConfiguration(const QByteArray& privateKeyPem,
                                         const QByteArray& certificatePem);

}  // namespace bryndle
