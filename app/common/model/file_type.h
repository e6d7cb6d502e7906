#pragma once

#include <boost/describe/enum.hpp>

namespace bryndle {

// Travels on the wire by enumerator name, so the names are the wire names.
enum class FileType { image, video, pdf, text, apk, other };
BOOST_DESCRIBE_ENUM(FileType, image, video, pdf, text, apk, other)

} // namespace bryndle
