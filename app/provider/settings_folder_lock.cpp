/*
 * Works out which folder a start's settings live in and takes the lock file inside it by polling.
 * The waiting is a coroutine that hands control back to the event loop between attempts, and
 * success gives the caller a held QLockFile whose destruction releases the lock. A folder that
 * cannot be made, a lock error and a timeout are logged and end in a null pointer instead of an
 * exception.
 */
#include "provider/settings_folder_lock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/sleep_async.h"
#include "util/platform.h"

namespace bryndle {

namespace {

const Logger& folderLockLog() {
  static const Logger instance(logger_names::persistenceService);
  return instance;
}

}  // namespace

QString SettingsFolderLock::folderFor(const SettingsLocations& locations,
                                      const PlatformEnvironment& platform) {
  if (checkPlatformIsDesktop(platform) && QFileInfo::exists(locations.portableFile())) {
    return locations.executableFolder;
  }
  return QFileInfo(locations.normalFile()).absolutePath();
}

QCoro::Task<std::unique_ptr<QLockFile>> SettingsFolderLock::acquire(
    QString folder, std::chrono::milliseconds maxWait) {
  if (!QDir().mkpath(folder)) {
    folderLockLog().warning(
        QStringLiteral("Cannot create the settings folder %1 for its lock").arg(folder));
    co_return std::unique_ptr<QLockFile>();
  }
  auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QLatin1String(kFileName)));
  // The default wait is 60 s + 10 s = 70 s, so the lock of a holder that hangs turns stale, and
  // can be taken over, before the deadline.
  lock->setStaleLockTime(int(kStaleAfter.count()));
  const QDeadlineTimer deadline(maxWait);
  bool told = false;
  while (true) {
    // A timeout of zero makes one attempt and returns; a longer one would block the thread and its
    // event loop.
    if (lock->tryLock(0)) co_return lock;
    // Only LockFailedError means that somebody else holds the lock; waiting would not cure the
    // other errors.
    if (lock->error() != QLockFile::LockFailedError) {
      folderLockLog().warning(
          QStringLiteral("Cannot take the lock of the settings folder %1; starting without it")
              .arg(folder));
      co_return std::unique_ptr<QLockFile>();
    }
    // Tested after the attempt, so a `maxWait` of zero still tries once.
    if (deadline.hasExpired()) break;
    if (!told) {
      folderLockLog().info(
          QStringLiteral("Another start of this settings folder is running; waiting for it"));
      told = true;
    }
    co_await sleepAsync(kPollInterval.count());
  }
  folderLockLog().warning(
      QStringLiteral("The lock of the settings folder %1 stays taken; starting without it")
          .arg(folder));
  co_return std::unique_ptr<QLockFile>();
}

}  // namespace bryndle
