/*
 * Hands values to the Windows data-protection calls and puts a format byte before what they
 * return. No key or other state is held here: the system keeps the keys, and unprotect needs the
 * same context that protect was given. A refusal by the system throws in protect but reads as an
 * absent value in unprotect.
 */
#if defined(_WIN32)

#include "util/native/data_protection_windows.h"

#include <dpapi.h>
#include <windows.h>

#include <memory>

namespace bryndle {

namespace {

constexpr char kFormatSystem = 0x02;

struct LocalDeleter {
  void operator()(BYTE* data) const { LocalFree(data); }
};

// Copies nothing: the result points into `bytes`, which must outlive the system call.
DATA_BLOB blobOf(const QByteArray& bytes) {
  return DATA_BLOB{DWORD(bytes.size()),
                   reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData()))};
}

}  // namespace

QByteArray WindowsDataProtection::protect(const QByteArray& plain, const QByteArray& context) {
  DATA_BLOB input = blobOf(plain);
  DATA_BLOB entropy = blobOf(context);
  DATA_BLOB output{};
  if (!CryptProtectData(&input, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &output)) {
    throw DataProtectionError("The system refused to protect the value");
  }
  std::unique_ptr<BYTE, LocalDeleter> owned(output.pbData);
  QByteArray blob(1, kFormatSystem);
  blob.append(reinterpret_cast<const char*>(output.pbData), qsizetype(output.cbData));
  return blob;
}

std::optional<QByteArray> WindowsDataProtection::unprotect(const QByteArray& blob,
                                                           const QByteArray& context) {
  // Needs the format byte and at least one byte after it.
  if (blob.size() < 2 || blob[0] != kFormatSystem) return std::nullopt;
  const QByteArray body = blob.mid(1);
  DATA_BLOB input = blobOf(body);
  DATA_BLOB entropy = blobOf(context);
  DATA_BLOB output{};
  if (!CryptUnprotectData(&input, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &output)) {
    return std::nullopt;
  }
  std::unique_ptr<BYTE, LocalDeleter> owned(output.pbData);
  QByteArray plain(reinterpret_cast<const char*>(output.pbData), qsizetype(output.cbData));
  // Clears the system's buffer before `owned` frees it; `plain` already has its own copy.
  SecureZeroMemory(output.pbData, output.cbData);
  return plain;
}

}  // namespace bryndle

#endif
