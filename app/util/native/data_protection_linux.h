#pragma once

#include "util/native/data_protection.h"

namespace bryndle {

// AES-256-GCM under a random per-user key that lives in a file of mode 0600 inside a folder
// of mode 0700. The key file is created exclusively on first use and refused when someone
// else owns it or may read it. A key file that cannot be a key (wrong size, not a plain file,
// unreadable) is moved aside as "<name>.corrupt-<time>" and counts as missing, so a new key is
// made and what the old one protected reads as absent. Blob: format byte, 12-byte nonce,
// ciphertext, 16-byte tag.
class LinuxDataProtection final : public DataProtection {
 public:
  explicit LinuxDataProtection(QString keyFolder);
  ~LinuxDataProtection() override;

  QByteArray protect(const QByteArray& plain, const QByteArray& context) override;
  std::optional<QByteArray> unprotect(const QByteArray& blob, const QByteArray& context) override;

  QString keyFilePath() const;
  std::optional<QString> movedAsideKeyFile() const override { return movedAside_; }

 private:
  // Reads the key, or creates it when `create` is set; throws DataProtectionError when the
  // file is unsafe or unreadable. Answers false when it is missing and `create` is not set.
  bool loadKey(bool create);

  QString keyFolder_;
  QByteArray key_;
  std::optional<QString> movedAside_;
};

}  // namespace bryndle
