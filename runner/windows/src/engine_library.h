#pragma once

#include <windows.h>

#include <string>

#include "engine/engine_abi.h"

namespace bryndle::runner {

// The engine library, loaded from an absolute path and kept for the life of the process.
class EngineLibrary {
 public:
  EngineLibrary() = default;
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;
  ~EngineLibrary();

  // Loads the library at this absolute path and asks it for the interface version this runner
  // was built for. False with Error() when the library is missing or speaks another version.
  bool Load(const std::wstring& path);

  const BryndleEngineApi* Api() const { return api_; }
  const std::wstring& Error() const { return error_; }

 private:
  HMODULE module_ = nullptr;
  const BryndleEngineApi* api_ = nullptr;
  std::wstring error_;
};

// The folder that holds the running executable, without a trailing separator.
std::wstring ExecutableFolder();

}  // namespace bryndle::runner
