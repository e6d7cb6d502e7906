#pragma once

#include "common/util/traced_error.h"

#include <QString>

namespace bryndle {

// Why a received file could not be saved; the text is what the upload's failure records.
class FileSaveError : public TracedError {
 public:
  using TracedError::TracedError;
};

// A peer's file name that would reach outside the destination folder.
class PathTraversalError : public FileSaveError {
 public:
  PathTraversalError() : FileSaveError(QStringLiteral("Path traversal detected")) {}
};

}  // namespace bryndle
