#pragma once

#include <string>

namespace bryndle_native {

struct GeneratedKeyPair {
  std::string privateKey;  // PKCS#8 PEM
  std::string publicKey;   // SubjectPublicKeyInfo PEM
};

// A fresh Ed25519 key pair; throws std::runtime_error when OpenSSL fails.
GeneratedKeyPair generateKeyPair();

}  // namespace bryndle_native
