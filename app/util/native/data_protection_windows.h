#pragma once

#include "util/native/data_protection.h"

namespace bryndle {

// The system's per-user data protection (the user's data-protection keys). The blob is a
// format byte followed by what the system produced; `context` is passed as its entropy.
class WindowsDataProtection final : public DataProtection {
 public:
  QByteArray protect(const QByteArray& plain, const QByteArray& context) override;
  std::optional<QByteArray> unprotect(const QByteArray& blob, const QByteArray& context) override;
};

}  // namespace bryndle
