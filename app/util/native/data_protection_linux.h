#pragma once

#include "util/native/data_protection.h"

namespace bryndle {

// AES-256-GCM under a random per-user key that lives in a file of mode 0600 inside a folder
// of mode 0700. The key file is created exclusively on first use and refused when someone
// else owns it or may read it. Blob: format byte, 12-byte nonce, ciphertext, 16-byte tag.
class LinuxDataProtection final : public DataProtection {
 public:
  explicit LinuxDataProtection(QString keyFolder);
  ~LinuxDataProtection() override;

  QByteArray protect(const QByteArray& plain, const QByteArray& context) override;
  std::optional<QByteArray> unprotect(const QByteArray& blob, const QByteArray& context) override;

  QString keyFilePath() const;

 private:
  // Reads the key, or creates it when `create` is set; throws DataProtectionError when the
  // file is unsafe or unreadable. Answers false when it is missing and `create` is not set.
  bool loadKey(bool create);

  QString keyFolder_;
  QByteArray key_;
};

}  // namespace bryndle
