#pragma once

#include "util/native/data_protection.h"

namespace bryndle::test {

// Reversible stand-in for the per-user protection: a blob made for one "user" (owner text)
// and context opens only for the same pair. It can be told to refuse protecting.
class FakeDataProtection : public DataProtection {
 public:
  explicit FakeDataProtection(QByteArray owner = "me") : owner_(std::move(owner)) {}

  QByteArray protect(const QByteArray& plain, const QByteArray& context) override {
    ++protectCalls;
    if (refuse) throw DataProtectionError("refused");
    return QByteArray("F") + owner_ + '|' + context + '|' + plain.toHex();
  }

  std::optional<QByteArray> unprotect(const QByteArray& blob, const QByteArray& context) override {
    const QByteArray head = QByteArray("F") + owner_ + '|' + context + '|';
    if (!blob.startsWith(head)) return std::nullopt;
    return QByteArray::fromHex(blob.mid(head.size()));
  }

  bool refuse = false;
  int protectCalls = 0;

 private:
  QByteArray owner_;
};

}  // namespace bryndle::test
