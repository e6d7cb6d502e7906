/*
 * The choice falls at compile time: a registry object on Windows, a null pointer elsewhere.
 */
#include "util/native/run_registry.h"

#if defined(_WIN32)
#include "util/native/run_registry_windows.h"
#endif

namespace bryndle {

std::unique_ptr<RunRegistry> createRunRegistry() {
#if defined(_WIN32)
  return std::make_unique<WindowsRunRegistry>();
#else
  return nullptr;
#endif
}

}  // namespace bryndle
