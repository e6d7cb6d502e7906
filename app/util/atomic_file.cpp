/*
 * Replaces files in one step and picks free names for damaged copies. The write goes to a
 * temporary file, which takes the target's place only on commit, so each earlier failure returns
 * an error text and leaves the target untouched.
 */
#include "util/atomic_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace bryndle {

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& content,
                                           bool ownerOnly) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) {
    return QStringLiteral("Cannot create the folder %1").arg(info.absolutePath());
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
#if !defined(_WIN32)
  // Before any byte is written, so that the secret never sits in a file others can read.
  if (ownerOnly && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
    file.cancelWriting();
    return QStringLiteral("Cannot restrict the permissions of %1").arg(path);
  }
#else
  Q_UNUSED(ownerOnly);
#endif
  // A short write counts as a failure too; cancelling discards the temporary file. The error text
  // is fetched first, while it still describes the write.
  if (file.write(content) != content.size()) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

QString corruptCopyPath(const QString& path) {
  const QString stamp =
      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  QString candidate = QStringLiteral("%1.corrupt-%2").arg(path, stamp);
  // Two copies within one second share a stamp, so the second gets "-2" appended, the third "-3".
  for (int n = 2; QFileInfo::exists(candidate) && n < 1000; ++n) {
    candidate = QStringLiteral("%1.corrupt-%2-%3").arg(path, stamp).arg(n);
  }
  return candidate;
}

}  // namespace bryndle
