#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "dialogs/dialog_dependencies.h"
#include "gen/translations.h"
#include "pages/apk_picker_page.h"
#include "util/platform.h"
#include "widget/icons.h"

namespace bryndle {

struct PageRoutes;
class SelectedSendingFilesNotifier;

namespace plugins {
struct DesktopPlugins;
}

// The ways, besides a drop and the start arguments, in which items reach the selection.
enum class FilePickerOption { file, folder, media, text, app, clipboard };

// "file", "folder", ...: the option as the logs and the controls' object names write it.
QString filePickerName(FilePickerOption option);
QString filePickerLabel(const Translations& texts, FilePickerOption option);
MaterialIcon filePickerIcon(FilePickerOption option);
// The pickers that the send screen offers as buttons on that platform, in order.
std::vector<FilePickerOption> filePickerOptionsForPlatform(
    const PlatformEnvironment& platform = PlatformEnvironment::current());

// Runs one picker. `origin` is the control that asked; dialogs open over its window, and the
// clipboard's "nothing to paste" shows above it. Finishes when the picker is done; never
// throws: a cancel changes nothing, any other failure shows the no-permission notice.
struct PickFileAction {
  FilePickerOption option = FilePickerOption::file;
  QPointer<QWidget> origin;
  QString toString() const;
};
// What the pickers use: the plug-ins that pick, the selection the items go to (null: they
// go nowhere), the page table for the clipboard's snackbar, the dialogs they show and the
// app picker they push.
struct PickerDependencies {
  DialogDependencies dialogs;
  const plugins::DesktopPlugins& plugins;
  std::shared_ptr<SelectedSendingFilesNotifier> selectedSendingFiles;
  std::shared_ptr<PageRoutes> pageRoutes;
  ApkPickerPage::Dependencies appPicker;
};
QCoro::Task<> pickFile(PickerDependencies dependencies, PickFileAction action);
// How long the folder picker shows its loading ring before it opens the system's dialog.
inline constexpr int kFolderPickerDelayMs = 200;

// The cleanup of the copies that pickers made: the file dialogs' temporary files and the
// media library's cache are asked for at once, and on phones the plain files of the temporary
// folder (and on iOS of the app group's container) are deleted on a short-lived thread of
// their own. Completes when all has ended; a failure is only logged ("Failed to clear cache:
// ..."), as on the desktops, whose dialogs keep no copies.
struct ClearCacheAction {
  PlatformEnvironment platform = PlatformEnvironment::current();
  QString temporaryFolder;  // empty: the system's temporary folder

  QCoro::Task<> reduce(const plugins::DesktopPlugins& plugins) const;
};
// Runs the cleanup without waiting for it (the selection starts it when it becomes empty).
void dispatchClearCache(const plugins::DesktopPlugins& plugins);

}  // namespace bryndle
