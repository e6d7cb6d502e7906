#pragma once

// What the fake engine, the stub plug-ins and the stub window manager share: one record file
// beside the program, appended to line by line in the order things happen.

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace bryndle::runner::test {

inline std::wstring RecordPath() {
  wchar_t path[MAX_PATH * 4] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/")) + L"\\record.txt";
}

inline void Record(const char* format, ...) {
  FILE* file = _wfopen(RecordPath().c_str(), L"ab");
  if (!file) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(file, format, arguments);
  va_end(arguments);
  std::fputc('\n', file);
  std::fclose(file);
}

// The registrar the fake engine hands out: it knows the name it was asked for, so that each
// stub can record whose registrar it was given.
struct FakeRegistrar {
  char name[64];
};

}  // namespace bryndle::runner::test
