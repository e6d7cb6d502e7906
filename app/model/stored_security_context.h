#pragma once

#include <QString>

#include <boost/describe.hpp>

namespace bryndle {

// This device's TLS identity as the settings file keeps it (all four in PEM or hex text).
struct StoredSecurityContext {
  QString privateKey;
  QString publicKey;
  QString certificate;
  QString certificateHash;

  bool operator==(const StoredSecurityContext&) const = default;
};
BOOST_DESCRIBE_STRUCT(StoredSecurityContext, (), (privateKey, publicKey, certificate, certificateHash))

// Shows none of the four values: the private key must never reach a log.
QString toText(const StoredSecurityContext& context);

}  // namespace bryndle
