#pragma once

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "common/model/file_type.h"
#include "dialogs/dialog_dependencies.h"
#include "dialogs/dialog_frames.h"
#include "util/desktop_launcher.h"

class QPushButton;

namespace bryndle {

class LocaleSettings;

namespace plugins {
struct DesktopPlugins;
}

// Hands URLs to the URL-launcher plug-in (nothing opens without it) and starts programs
// directly.
class PluginDesktopLauncher final : public DesktopLauncher {
 public:
  explicit PluginDesktopLauncher(const plugins::DesktopPlugins& plugins);
  bool openUrl(const QUrl& url) override;
  bool startDetached(const QString& program, const QStringList& arguments) override;

 private:
  const plugins::DesktopPlugins& plugins_;
};

// "Open file", offered after a file was saved without asking. "Open" opens it with the
// system, "Show in folder" (only when it was not saved to the gallery) shows its folder with
// the file named; neither closes the dialog nor stops the countdown. "Close (5)" counts down
// once a second and the dialog closes itself five seconds after it opened.
// Object names: "openFileDialog", "openButton", "showInFolderButton", "closeButton".
class OpenFileDialog : public AlertDialog {
  Q_OBJECT
 public:
  // `cannotOpen` gets the path when the system could not open the file.
  OpenFileDialog(const LocaleSettings& locale, QString path, FileType fileType, bool savedToGallery,
                 std::shared_ptr<DesktopLauncher> launcher,
                 std::function<void(const QString&)> cannotOpen, QWidget* parent = nullptr);

  int remainingSeconds() const { return remaining_; }
  bool counting() const { return timer_.isActive(); }
  // One second of the countdown (the timer calls it).
  void tick();

 protected:
  void done(int result) override;

 private:
  void updateCloseLabel();

  const LocaleSettings& locale_;
  QString path_;
  FileType fileType_;
  std::shared_ptr<DesktopLauncher> launcher_;
  std::function<void(const QString&)> cannotOpen_;
  QPushButton* close_ = nullptr;
  QTimer timer_;
  int remaining_ = 5;
};

// What the dialog uses: the navigator and texts, and the plug-ins that open files.
struct OpenFileDialogDependencies {
  DialogDependencies dialogs;
  const plugins::DesktopPlugins& plugins;
};

// Pushes the dialog on the navigator (a file that cannot be opened gets the "Cannot open
// file" notice). `launcher` defaults to the plug-ins.
void showOpenFileDialog(const OpenFileDialogDependencies& dependencies, const QString& path,
                        FileType fileType, bool savedToGallery,
                        std::shared_ptr<DesktopLauncher> launcher = nullptr);

}  // namespace bryndle
