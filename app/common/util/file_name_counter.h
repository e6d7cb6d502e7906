#pragma once

#include <QString>

namespace bryndle {

// The numbered form of a file name for the free-name search: "Report.PDF", 2 gives
// "Report (2).pdf". A number already at the end of the base is replaced, not repeated, so
// "photo (2).jpg", 3 gives "photo (3).jpg". Only numbered names get a lower-cased extension.
QString withCount(const QString& name, int count);

// The base, then "." and the extension when there is one.
QString withExtension(const QString& base, const QString& extension);

// The text before the last "/", after every "\" became "/"; empty when there is no "/".
QString parentPath(const QString& path);

}  // namespace bryndle
