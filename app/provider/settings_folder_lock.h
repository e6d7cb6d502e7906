#pragma once

#include <QLockFile>
#include <QString>

#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

#include "provider/persistence_service.h"

namespace bryndle {

// Serialises the starts of one settings folder between processes: a start holds
// "settings.lock" in the folder from before it opens the settings until it either handed over
// to a running copy or its own server listens. A second start at the same moment so finds
// the identity and the settings file made, and the first copy answering its hand-over.
class SettingsFolderLock {
 public:
  // A lock older than this counts as left behind by a start that hangs; one of a process that
  // ended counts as left behind at once.
  static constexpr std::chrono::milliseconds kStaleAfter{60000};
  static constexpr std::chrono::milliseconds kPollInterval{50};

  static constexpr const char* kFileName = "settings.lock";

  // The folder of the settings file a start will use: beside the executable when the portable
  // file is there, else the normal file's folder (where a legacy file is migrated to).
  static QString folderFor(const SettingsLocations& locations, const PlatformEnvironment& platform);

  // Waits without blocking the event loop until the lock is taken, at most `maxWait`. Null
  // when it cannot be had (the folder cannot be written, or it stays taken): the start goes
  // on without it, as it would have without this lock.
  static QCoro::Task<std::unique_ptr<QLockFile>> acquire(
      QString folder, std::chrono::milliseconds maxWait = kStaleAfter + std::chrono::seconds(10));
};

}  // namespace bryndle
