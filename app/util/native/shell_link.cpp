/*
 * Picks the shortcut writer at compile time: the COM one on Windows, a null pointer elsewhere.
 */
#include "util/native/shell_link.h"

#if defined(_WIN32)
#include "util/native/shell_link_windows.h"
#endif

namespace bryndle {

std::unique_ptr<ShellLinkWriter> createShellLinkWriter() {
#if defined(_WIN32)
  return std::make_unique<WindowsShellLinkWriter>();
#else
  return nullptr;
#endif
}

}  // namespace bryndle
