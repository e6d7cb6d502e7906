/*
 * Adds, removes and detects the program's shortcut in the Windows Send-to folder. enable, disable
 * and isEnabled all start from shortcutPath, whose empty result means unsupported and makes them
 * answer false. No state is stored: the shortcut's presence on disk is the setting.
 */
#include "util/context_menu_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "util/native/shell_link.h"

namespace bryndle {

namespace {

const Logger& contextMenuLog() {
  static const Logger instance(logger_names::contextMenuHelper);
  return instance;
}

}  // namespace

ContextMenuEnvironment ContextMenuEnvironment::system(ShellLinkWriter* linkWriter) {
  ContextMenuEnvironment environment;
  // An unset variable gives an empty string, which shortcutPath later turns into "no shortcut".
  environment.appDataFolder = qEnvironmentVariable("APPDATA");
  environment.executablePath = QCoreApplication::applicationFilePath();
  environment.linkWriter = linkWriter;
  return environment;
}

ContextMenuHelper::ContextMenuHelper(ContextMenuEnvironment environment)
    : environment_(std::move(environment)) {}

QString ContextMenuHelper::shortcutPath() const {
  // Never a path built from an unset variable.
  if (environment_.platform.platform != TargetPlatform::Windows ||
      environment_.appDataFolder.isEmpty()) {
    return {};
  }
  return environment_.appDataFolder + QStringLiteral("/Microsoft/Windows/SendTo/Skiffra.lnk");
}

bool ContextMenuHelper::enable() {
  const QString path = shortcutPath();
  if (path.isEmpty()) return false;
  try {
    // Thrown inside the try so that a missing writer is logged and answered with false like a
    // failing one.
    if (!environment_.linkWriter) throw ShellLinkError("No shell links on this system");
    QDir().mkpath(QFileInfo(path).absolutePath());
    environment_.linkWriter->createShortcut(path, environment_.executablePath);
    // Success is judged by the file being there, not merely by the writer returning without an
    // exception.
    return QFileInfo::exists(path);
  } catch (const std::exception& error) {
    contextMenuLog().severe(QStringLiteral("Failed to enable context menu: ") +
                            QString::fromUtf8(error.what()));
    return false;
  }
}

bool ContextMenuHelper::disable() {
  const QString path = shortcutPath();
  if (path.isEmpty()) return false;
  // An absent shortcut is already the wanted state, so disabling twice succeeds both times.
  if (!QFileInfo::exists(path)) return true;
  return QFile::remove(path);
}

bool ContextMenuHelper::isEnabled() const {
  const QString path = shortcutPath();
  // Checks only that the file exists; the target it points to is not compared with the running
  // executable.
  return !path.isEmpty() && QFileInfo::exists(path);
}

QCoro::Task<bool> ContextMenuHelper::enableContextMenu() { co_return enable(); }
QCoro::Task<bool> ContextMenuHelper::disableContextMenu() { co_return disable(); }
QCoro::Task<bool> ContextMenuHelper::isContextMenuEnabled() { co_return isEnabled(); }

}  // namespace bryndle
