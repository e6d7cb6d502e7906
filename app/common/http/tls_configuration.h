#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QString>

namespace bryndle {

// SHA-256 of the certificate's DER bytes as 64 upper-case hex digits: how peers are told apart.
QString certificateFingerprint(const QSslCertificate& certificate);
// The same from the DER bytes themselves.
QString derFingerprint(const QByteArray& certificateDer);

}  // namespace bryndle
