#pragma once

#include <memory>

#include "share_target.h"

namespace bryndle::runner {

// True when the process runs with a package identity: only a packaged install can be a share
// target.
bool HasPackageIdentity();

// The activation of this process and the shared data it carries.
std::unique_ptr<ShareActivation> CreateShareActivation();

}  // namespace bryndle::runner
