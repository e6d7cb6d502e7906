#pragma once

#include <QString>

#include <stdexcept>

#include "common/model/stored_security_context.h"

namespace bryndle {

class SecurityContextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A new identity: an RSA-2048 key (exponent 65537) and a self-signed certificate for it,
// valid for 3650 days from now. Throws SecurityContextError when OpenSSL fails.
StoredSecurityContext generateSecurityContext();

// The fingerprint: SHA-256 of the certificate's DER bytes as 64 upper-case hex digits.
// Line endings of the PEM text do not matter.
QString calculateHashOfCertificate(const QString& certificatePem);

// The certificate's SubjectPublicKeyInfo in PEM. Throws SecurityContextError when the text
// is no certificate.
QString extractPublicKeyFromCertificate(const QString& certificatePem);

// The JSON text stored under sk_security_context, and its reverse. Decoding throws
// SecurityContextError for anything but an object with the four texts.
QString encodeSecurityContext(const StoredSecurityContext& context);
StoredSecurityContext decodeSecurityContext(const QString& json);

}  // namespace bryndle
