#pragma once

#include <QString>

#include "common/model/file_type.h"

// Operations on a text that holds a file name or a path.
namespace bryndle {

// The text after the last ".", lower case; empty when there is no ".".
QString extension(const QString& path);

// The last part of the path, "\" counting as "/" so that Windows paths work too.
QString fileName(const QString& path);

// The kind of file, guessed from the extension alone; `other` when unknown.
FileType guessFileType(const QString& path);

// `newBaseName` with the extension of `path`.
QString withFileNameKeepExtension(const QString& path, const QString& newBaseName);

}  // namespace bryndle
