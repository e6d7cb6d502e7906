#include <QtGlobal>

#include "config/init.h"
#include "engine/engine_host.h"

// The library's one entry, looked up by name by the engine.
extern "C" Q_DECL_EXPORT int bryndle_app_main(bryndle::engine::EngineHost* host) {
  return bryndle::main(*host);
}
