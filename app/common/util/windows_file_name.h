#pragma once

#include <QString>

namespace bryndle {

// Whether `name` can be created as one file on a Windows file system, and so on every other:
// 1 to 255 UTF-16 code units, none of < > : " / \ | ? *, no reserved device name before the
// first dot, no NUL, and neither "." nor "..". Names chosen for received files pass it, so a
// name can never reach another folder or a device.
bool isValidWindowsFileName(const QString& name);

// The lower-cased text after the last dot of the last path segment, empty when that segment
// has none: "a.b/README" has no extension, "dir/photo.JPG" has "jpg".
QString lastSegmentExtension(const QString& path);

}  // namespace bryndle
