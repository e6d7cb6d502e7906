#pragma once

#include <QString>

#include "common/model/device_info_result.h"
#include "util/platform.h"

namespace bryndle {

// What this build reports about the device before the settings override it.
DeviceInfoResult getDeviceInfo(
    const PlatformEnvironment& platform = PlatformEnvironment::current());

// Whether the device is a TV; only Android builds can be.
bool checkIfTv();

// The default folder for received files, with "/" separators only: the system's Downloads
// folder, else "Downloads" in the home folder when it exists, else the home folder.
QString getDefaultDestinationDirectory();

// The system's temporary folder.
QString getCacheDirectory();

}  // namespace bryndle
