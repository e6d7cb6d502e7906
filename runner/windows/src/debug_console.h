#pragma once

#include "engine/engine_abi.h"

namespace bryndle::runner {

// Opens a console of the program's own and routes standard output and error to it; the
// engine, when loaded, re-attaches its own streams.
void CreateDebugConsole(const BryndleEngineApi* engine);

}  // namespace bryndle::runner
