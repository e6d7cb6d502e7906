/*
 * Opens files and folders through a DesktopLauncher, which either hands a URL to the system or
 * starts a program. openFile and openFolder first divert content URIs to openContentUri, which
 * only logs them. With a file name on a desktop platform, openFolder asks the file manager to
 * select that file; otherwise it opens the folder itself.
 */
#include "util/desktop_launcher.h"

#include <QDesktopServices>
#include <QProcess>

#include "common/util/logger.h"
#include "common/util/logger_names.h"

namespace bryndle {

namespace {

bool isContentUri(const QString& path) { return path.startsWith(QLatin1String("content://")); }

QString resultText(bool ok) { return ok ? QStringLiteral("done") : QStringLiteral("failed"); }

// dbus-send separates array elements by commas, so a comma inside the URI is encoded.
QString fileUriForDbusSend(const QString& path) {
  QString uri = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
  return uri.replace(QLatin1Char(','), QStringLiteral("%2C"));
}

}  // namespace

bool SystemDesktopLauncher::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool SystemDesktopLauncher::startDetached(const QString& program, const QStringList& arguments) {
  // The result tells whether the process started; its exit code is not waited for.
  return QProcess::startDetached(program, arguments);
}

void openContentUri(const QString& uri) {
  Logger(logger_names::openFolder).info(QStringLiteral("Opening content URI: ") + uri);
}

void openFile(DesktopLauncher& launcher, FileType type, const QString& path,
              const std::function<void(const QString& path)>& cannotOpen) {
  Q_UNUSED(type);  // only Android asks for the permission to install packages
  if (isContentUri(path)) {
    openContentUri(path);
    return;
  }
  // The callback may be empty, and runs only when the launcher reports failure.
  if (!launcher.openUrl(QUrl::fromLocalFile(path)) && cannotOpen) cannotOpen(path);
}

void openFolder(DesktopLauncher& launcher, const QString& folderPath,
                const std::optional<QString>& fileName, const PlatformEnvironment& platform) {
  const Logger logger(logger_names::openFolder);
  if (isContentUri(folderPath)) {
    openContentUri(folderPath);
    return;
  }
  if (fileName && checkPlatformIsDesktop(platform)) {
    bool ok = false;
    QString folder = folderPath;
    if (platform.platform == TargetPlatform::Windows) {
      // Explorer's select switch expects backslashes. C:/Docs with a.txt becomes
      // /select,C:\Docs\a.txt.
      folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
      QString file = folder;
      if (!file.endsWith(QLatin1Char('\\'))) file += QLatin1Char('\\');
      ok = launcher.startDetached(QStringLiteral("explorer.exe"),
                                  {QStringLiteral("/select,") + file + *fileName});
    } else {
      QString file = folder;
      if (!file.endsWith(QLatin1Char('/'))) file += QLatin1Char('/');
      // The freedesktop file-manager interface selects the file; without a file manager that
      // offers it, the folder opens plainly.
      ok = launcher.startDetached(
          QStringLiteral("dbus-send"),
          {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
           QStringLiteral("--dest=org.freedesktop.FileManager1"),
           QStringLiteral("/org/freedesktop/FileManager1"),
           QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
           QStringLiteral("array:string:") + fileUriForDbusSend(file + *fileName),
           QStringLiteral("string:")});
      // The fallback gets the folder alone, so no file is selected.
      if (!ok) ok = launcher.openUrl(QUrl::fromLocalFile(folder));
    }
    logger.info(QStringLiteral("Open folder result: ") + resultText(ok) +
                QStringLiteral(", path: ") + folder + QStringLiteral(", file: ") + *fileName);
    // The selecting branch ends here even after a failure, which is logged but not reported to the
    // caller.
    return;
  }
  // Reached without a file name or off the desktop platforms; the trailing slash marks the path as
  // a folder.
  QString folder = folderPath;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  const bool ok = launcher.openUrl(QUrl::fromLocalFile(folder));
  logger.info(QStringLiteral("Open folder result: ") + resultText(ok) + QStringLiteral(", path: ") +
              folder);
}

}  // namespace bryndle
