#pragma once

#include "common/model/file_type.h"

#include <QString>

namespace bryndle {

// The MIME type under which a file of this name is offered: the extension (the text after the
// last ".", lower-cased; the whole name when there is none) looked up in our own table of
// common assignments, "application/octet-stream" when it has no row.
QString lookupMime(const QString& fileName);

// The kind of file that a MIME type names; the test is case-sensitive, as peers write them.
FileType decodeFromMime(const QString& mime);

}  // namespace bryndle
