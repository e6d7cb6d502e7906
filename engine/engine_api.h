#pragma once

#include <QString>

#include "engine/engine_abi.h"

class QObject;

namespace bryndle::engine {

// The engine's side of the C interface, as the Linux build links it into the program.
const BryndleEngineApi* engineApi();

// What a Linux plug-in does with the registrar the engine handed out for its name: the
// application finds the object in its plug-in registry under that name.
void registerPlugin(BryndlePluginRegistrar* registrar, QObject* plugin);

}  // namespace bryndle::engine
