/*
 * Reads, writes and deletes values under the current user's Run key. A call opens the key with
 * just the access right it needs, and RunKey closes it when the call returns or throws, so no
 * handle lives on between calls. Failures become a RegistryError with the status number, except
 * that reading a missing value answers nothing.
 */
#if defined(_WIN32)

#include "util/native/run_registry_windows.h"

#include <windows.h>

#include <string>

namespace bryndle {

namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class RunKey {
 public:
  explicit RunKey(REGSAM access) {
    const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, access, &key_);
    // A constructor that throws runs no destructor, so RegCloseKey never gets a key that was not
    // opened.
    if (status != ERROR_SUCCESS)
      throw RegistryError("Cannot open the Run key: " + std::to_string(status));
  }
  ~RunKey() { RegCloseKey(key_); }
  // A copy would close the same handle a second time.
  RunKey(const RunKey&) = delete;
  RunKey& operator=(const RunKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

std::wstring wide(const QString& text) { return text.toStdWString(); }

}  // namespace

std::optional<QString> WindowsRunRegistry::readValue(const QString& name) {
  RunKey key(KEY_QUERY_VALUE);
  const std::wstring valueName = wide(name);
  DWORD type = 0;
  DWORD size = 0;
  // Without a buffer this call tells only the type and the size in bytes.
  LSTATUS status = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status != ERROR_SUCCESS)
    throw RegistryError("Cannot read the Run value: " + std::to_string(status));
  // A value of another type does exist, so the answer is an empty string and not nothing.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return QString();
  // The size is in bytes: "ab" stored with its terminator takes 6, which makes 3 characters and
  // one spare.
  std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
  status = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type,
                            reinterpret_cast<BYTE*>(data.data()), &size);
  if (status != ERROR_SUCCESS)
    throw RegistryError("Cannot read the Run value: " + std::to_string(status));
  // Stored data may end with terminators or not: the 3 characters of "ab" lose their null here,
  // and text without one stays whole.
  data.resize(size / sizeof(wchar_t));
  while (!data.empty() && data.back() == L'\0') data.pop_back();
  return QString::fromStdWString(data);
}

void WindowsRunRegistry::writeValue(const QString& name, const QString& data) {
  RunKey key(KEY_SET_VALUE);
  const std::wstring valueName = wide(name);
  const std::wstring valueData = wide(data);
  // The size given is in bytes and counts the terminator: "ab" is passed as 6.
  const LSTATUS status = RegSetValueExW(key.get(), valueName.c_str(), 0, REG_SZ,
                                        reinterpret_cast<const BYTE*>(valueData.c_str()),
                                        DWORD((valueData.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS)
    throw RegistryError("Cannot write the Run value: " + std::to_string(status));
}

void WindowsRunRegistry::deleteValue(const QString& name) {
  RunKey key(KEY_SET_VALUE);
  const std::wstring valueName = wide(name);
  const LSTATUS status = RegDeleteValueW(key.get(), valueName.c_str());
  if (status != ERROR_SUCCESS)
    throw RegistryError("Cannot delete the Run value: " + std::to_string(status));
}

}  // namespace bryndle

#endif
