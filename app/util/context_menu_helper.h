#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "util/platform.h"

namespace bryndle {

class ShellLinkWriter;

struct ContextMenuEnvironment {
  PlatformEnvironment platform = PlatformEnvironment::current();
  // The user's roaming application-data folder (APPDATA); empty when the system names none.
  QString appDataFolder;
  QString executablePath;
  ShellLinkWriter* linkWriter = nullptr;

  static ContextMenuEnvironment system(ShellLinkWriter* linkWriter);
};

// The Explorer's Send-to entry: a shortcut "Skiffra.lnk" to the running executable in the
// user's Send-to folder. Only Windows has one; elsewhere every call answers false.
class ContextMenuHelper {
 public:
  explicit ContextMenuHelper(ContextMenuEnvironment environment);

  QCoro::Task<bool> enableContextMenu();
  QCoro::Task<bool> disableContextMenu();
  QCoro::Task<bool> isContextMenuEnabled();

  bool enable();
  bool disable();
  bool isEnabled() const;

  // Empty when the platform has no Send-to folder.
  QString shortcutPath() const;

 private:
  ContextMenuEnvironment environment_;
};

}  // namespace bryndle
