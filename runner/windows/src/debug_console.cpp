/*
 * Gives the process a console and points stdout and stderr at it. When none can be allocated, as
 * when one is already attached, the streams stay as they are.
 */
#include "debug_console.h"

#include <windows.h>

#include <io.h>
#include <cstdio>
#include <iostream>

namespace bryndle::runner {

void CreateDebugConsole(const BryndleEngineApi* engine) {
  if (!AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
  if (engine) engine->resync_output_streams();
}

}  // namespace bryndle::runner
