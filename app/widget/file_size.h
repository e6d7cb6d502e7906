#pragma once

#include <QString>

#include <cstdint>

namespace bryndle {

// A byte count as people read it: "1023 B", "1.0 KB", "1024.0 MB", "1.0 GB". Always with a
// decimal point, whatever the system's locale.
QString asReadableFileSize(std::int64_t bytes);

}  // namespace bryndle
