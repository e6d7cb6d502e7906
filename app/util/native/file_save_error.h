#pragma once

#include <QString>

#include <stdexcept>

namespace bryndle {

// Why a received file could not be saved; the text is what the upload's failure records.
class FileSaveError : public std::runtime_error {
 public:
  explicit FileSaveError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// A peer's file name that would reach outside the destination folder.
class PathTraversalError : public FileSaveError {
 public:
  PathTraversalError() : FileSaveError(QStringLiteral("Path traversal detected")) {}
};

}  // namespace bryndle
