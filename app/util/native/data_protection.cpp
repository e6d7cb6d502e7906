/*
 * Chooses the secret-protection implementation at compile time, so callers depend only on the
 * DataProtection interface and own the returned object.
 */
#include "util/native/data_protection.h"

#if defined(_WIN32)
#include "util/native/data_protection_windows.h"
#else
#include "util/native/data_protection_linux.h"
#endif

namespace bryndle {

std::unique_ptr<DataProtection> createDataProtection(const QString& userConfigFolder) {
#if defined(_WIN32)
  Q_UNUSED(userConfigFolder);
  return std::make_unique<WindowsDataProtection>();
#else
  // Keys live in their own subfolder of the user's configuration folder.
  return std::make_unique<LinuxDataProtection>(userConfigFolder + QStringLiteral("/Skiffra/keys"));
#endif
}

}  // namespace bryndle
