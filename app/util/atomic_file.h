#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace bryndle {

// Replaces the file at `path` by `content` through a temporary file and a rename, so that a
// crash or a full disk leaves either the old or the new content, never a mix. Missing
// folders are created. With `ownerOnly` the file gets mode 0600 where the system has modes.
// Answers the error text on failure, nothing on success.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& content,
                                           bool ownerOnly);

// "<path>.corrupt-<UTC time>", a name beside `path` that no earlier copy holds.
QString corruptCopyPath(const QString& path);

}  // namespace bryndle
