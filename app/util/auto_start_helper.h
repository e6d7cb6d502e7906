#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

#include "util/platform.h"

namespace bryndle {

class RunRegistry;

// Where the autostart entry lives and what it starts.
struct AutoStartEnvironment {
  PlatformEnvironment platform = PlatformEnvironment::current();
  // The running executable's full path.
  QString executablePath;
  // Windows: the current user's Run list; not used elsewhere.
  RunRegistry* registry = nullptr;
  // Linux: the XDG autostart folder; not used elsewhere.
  QString autostartFolder;

  static AutoStartEnvironment system(RunRegistry* registry);
};

// The entry that starts the program with the user's session, optionally hidden in the tray:
// the Run value "Skiffra" on Windows, an XDG autostart file on Linux. No call lets an error
// through; each answers false and logs a warning instead.
class AutoStartHelper {
 public:
  explicit AutoStartHelper(AutoStartEnvironment environment);

  QCoro::Task<bool> enableAutoStart(bool startHidden);
  QCoro::Task<bool> disableAutoStart();
  QCoro::Task<bool> isAutoStartEnabled();
  QCoro::Task<bool> isAutoStartHidden();

  // The same, answered at once, for the start-up that has no event loop running yet.
  bool enable(bool startHidden);
  bool disable();
  // Registry errors other than a missing value reach the caller as RegistryError.
  bool isEnabled();
  bool isHidden();

  QString desktopFilePath() const;

 private:
  std::optional<QStringList> readDesktopEntryCommand() const;

  AutoStartEnvironment environment_;
};

// The Exec value of a desktop entry that runs `arguments` exactly: each argument quoted, the
// characters that quoting reserves escaped, "%" doubled, then escaped as a string value.
// Nothing when an argument holds a control character, which no Exec line can carry.
std::optional<QString> desktopEntryExec(const QStringList& arguments);
// The arguments of an Exec value, the reverse of desktopEntryExec; nothing when malformed.
std::optional<QStringList> parseDesktopEntryExec(const QString& value);

}  // namespace bryndle
