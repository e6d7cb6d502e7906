#pragma once

#include "engine/engine_abi.h"

namespace bryndle::runner {

// Registers every desktop plug-in with the engine, in the order the application library
// expects them, each with the registrar the engine hands out under its name.
void RegisterAllPlugins(const BryndleEngineApi& api, BryndleEngine* engine);

}  // namespace bryndle::runner
