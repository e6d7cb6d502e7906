#pragma once

#include "core/record.h"

namespace bryndle {

// Travels on the wire by enumerator name, so the names are the wire names.
enum class FileType { image, video, pdf, text, apk, other };
BRYNDLE_ENUM(FileType, image, video, pdf, text, apk, other)

// Stored and "1.0" names are read exactly; anything else is `other`.
inline constexpr FileType enumFallback(const FileType*) { return FileType::other; }

}  // namespace bryndle
