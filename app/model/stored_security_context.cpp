/*
 * Prints a TLS identity as fixed text, reading none of its fields.
 */
#include "model/stored_security_context.h"

namespace bryndle {

QString toText(const StoredSecurityContext&) {
  return QStringLiteral("StoredSecurityContext(<privateKey>, <publicKey>, <certificate>, <certificateHash>)");
}

}  // namespace bryndle
