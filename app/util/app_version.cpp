#include "util/app_version.h"

// Release builds set the build number; a build from a plain checkout counts as the first.
#ifndef BRYNDLE_BUILD_NUMBER
#define BRYNDLE_BUILD_NUMBER "1"
#endif

namespace bryndle {

QString appVersionName() { return QStringLiteral(BRYNDLE_VERSION); }

QString appBuildNumber() { return QStringLiteral(BRYNDLE_BUILD_NUMBER); }

}  // namespace bryndle
