#pragma once

#include "engine/engine_host.h"

namespace bryndle {

// Runs the start-up sequence on the main thread and returns once it is under way.
int appMain(engine::EngineHost& host);

}  // namespace bryndle
