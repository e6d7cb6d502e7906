#include "engine_library.h"

#include <vector>

namespace bryndle::runner {

EngineLibrary::~EngineLibrary() {
  // The engine's threads may still run code of the library while the process ends; the
  // library stays mapped until then.
  api_ = nullptr;
}

bool EngineLibrary::Load(const std::wstring& path) {
  // The library's own dependencies are looked for beside it and in the system folders, never
  // in the current folder.
  module_ = LoadLibraryExW(path.c_str(), nullptr,
                           LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!module_ && GetLastError() == ERROR_INVALID_PARAMETER) {
    // Systems without the search flags: an absolute path still names exactly this file.
    module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  if (!module_) {
    error_ = L"cannot load the engine library " + path;
    return false;
  }
  const auto entry = reinterpret_cast<BryndleEngineApiEntry>(
      reinterpret_cast<void*>(GetProcAddress(module_, BRYNDLE_ENGINE_API_SYMBOL)));
  if (!entry) {
    error_ = L"the engine library has no entry " + path;
    return false;
  }
  api_ = entry(BRYNDLE_ENGINE_ABI_VERSION);
  if (!api_ || api_->abi_version != BRYNDLE_ENGINE_ABI_VERSION ||
      api_->struct_size < sizeof(BryndleEngineApi)) {
    api_ = nullptr;
    error_ = L"the engine library speaks another interface version";
    return false;
  }
  return true;
}

std::wstring ExecutableFolder() {
  // Long paths: grow the buffer until the whole path fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      const size_t separator = path.find_last_of(L"\\/");
      return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
    }
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

}  // namespace bryndle::runner
