/*
 * Supplies defaults that depend on the platform: the device's type and model name, the folder for
 * received files and the cache folder. The device description follows the environment passed in,
 * so a platform override changes it, whereas the choice of home variable follows the real build.
 */
#include "util/platform_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace bryndle {

DeviceInfoResult getDeviceInfo(const PlatformEnvironment& platform) {
  switch (platform.platform) {
    case TargetPlatform::Windows:
      return {DeviceType::desktop, QStringLiteral("Windows")};
    case TargetPlatform::MacOS:
      return {DeviceType::desktop, QStringLiteral("macOS")};
    case TargetPlatform::Linux:
      return {DeviceType::desktop, QStringLiteral("Linux")};
    case TargetPlatform::Android:
    case TargetPlatform::IOS:
      // No model name is given for mobile platforms, only the type.
      return {DeviceType::mobile, std::nullopt};
    case TargetPlatform::Fuchsia:
      break;
  }
  return {DeviceType::desktop, std::nullopt};
}

bool checkIfTv() { return false; }

QString getDefaultDestinationDirectory() {
  QString chosen = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (chosen.isEmpty()) {
    // HOMEPATH names the home folder on Windows; QDir::homePath never answers an empty text.
    QString home = qEnvironmentVariable(
        PlatformEnvironment::buildPlatform() == TargetPlatform::Windows ? "HOMEPATH" : "HOME");
    if (home.isEmpty()) home = QDir::homePath();
    const QString downloads = home + QStringLiteral("/Downloads");
    // A missing Downloads folder is not created here; the home folder itself is used instead.
    chosen = QFileInfo(downloads).isDir() ? downloads : home;
  }
  return chosen.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString getCacheDirectory() { return QDir::tempPath(); }

}  // namespace bryndle
