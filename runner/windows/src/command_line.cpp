/*
 * Splits the process's command line by the Windows rules and converts each argument to UTF-8. A
 * failed split gives an empty list.
 */
#include "command_line.h"

// <windows.h> first: the other Win32 headers build on its declarations.
#include <windows.h>

#include <shellapi.h>

#include "utf16_text.h"

namespace bryndle::runner {

std::string Utf16ToUtf8(const wchar_t* text) {
  if (!text) return {};
  // WC_ERR_INVALID_CHARS makes the conversion fail on a lone surrogate, so those are replaced
  // first. The casts work because wchar_t is 16 bits wide on Windows.
  const std::u16string clean = ReplaceUnpairedSurrogates(reinterpret_cast<const char16_t*>(text));
  const auto* source = reinterpret_cast<const wchar_t*>(clean.c_str());
  // Length -1 means up to and including the terminator, so "ab" needs 3 bytes and is cut to 2
  // below.
  const int needed =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, source, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string utf8(static_cast<size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, source, -1, utf8.data(), needed, nullptr,
                          nullptr) == 0) {
    return {};
  }
  utf8.resize(static_cast<size_t>(needed) - 1);  // the terminator counted in the size
  return utf8;
}

std::vector<std::string> CollectCommandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!split) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf16ToUtf8(split[i]));
  // The strings lie in the same block as the pointer array, so one call frees both.
  LocalFree(split);
  return arguments;
}

}  // namespace bryndle::runner
