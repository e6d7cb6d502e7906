#pragma once

#include <QString>

namespace bryndle {

// The installed version name, e.g. "1.0.0".
QString appVersionName();
// The build number of this version.
QString appBuildNumber();

}  // namespace bryndle
