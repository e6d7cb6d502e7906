#pragma once

#include <QString>

#include "core/record.h"

namespace bryndle {

// This device's TLS identity as the settings file keeps it (all four in PEM or hex text).
struct StoredSecurityContext {
  QString privateKey{};
  QString publicKey{};
  QString certificate{};
  QString certificateHash{};

  // Shows none of the four values: the private key must never reach a log.
  QString toText() const {
    return QStringLiteral(
        "StoredSecurityContext(<privateKey>, <publicKey>, <certificate>, <certificateHash>)");
  }

  bool operator==(const StoredSecurityContext&) const = default;
};
BRYNDLE_RECORD(StoredSecurityContext, privateKey, publicKey, certificate, certificateHash)

}  // namespace bryndle
