#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

#include "common/model/file_type.h"
#include "util/platform.h"

namespace bryndle {

// How the program hands things to the desktop: a URL to the system's default handler, or a
// program started with an argument list. Never a command line through a shell.
class DesktopLauncher {
 public:
  virtual ~DesktopLauncher() = default;
  virtual bool openUrl(const QUrl& url) = 0;
  virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

// QDesktopServices and QProcess.
class SystemDesktopLauncher final : public DesktopLauncher {
 public:
  bool openUrl(const QUrl& url) override;
  bool startDetached(const QString& program, const QStringList& arguments) override;
};

// Android content URIs have no opener on the desktop platforms; the request is logged.
void openContentUri(const QString& uri);

// Opens a file with the system's default program. `cannotOpen` receives the path when the
// system did not open it (the caller shows its dialog, if its page is still there).
void openFile(DesktopLauncher& launcher, FileType type, const QString& path,
              const std::function<void(const QString& path)>& cannotOpen);

// Opens a folder in the file manager, with `fileName` selected where the platform allows it.
void openFolder(DesktopLauncher& launcher, const QString& folderPath,
                const std::optional<QString>& fileName = std::nullopt,
                const PlatformEnvironment& platform = PlatformEnvironment::current());

}  // namespace bryndle
