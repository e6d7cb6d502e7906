#pragma once

#include "provider/persistence_service.h"

namespace bryndle {

// What a real start hands to PersistenceService::initialize: the system's folders and data
// protection, its Send-to entry and its autostart entry. The system animation question is
// left to the caller, which knows the platform's accessibility settings.
PersistenceOptions systemPersistenceOptions(bool dynamicColorsAvailable);

}  // namespace bryndle
