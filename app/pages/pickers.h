#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include <qcoro/qcorotask.h>

#include "gen/translations.h"
#include "util/platform.h"
#include "widget/icons.h"

namespace bryndle {

struct AppContext;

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
QCoro::Task<> pickFile(AppContext& context, PickFileAction action);

// "jpeg", "png", "gif" or "bmp" by the first two bytes; "png" for anything else.
QString determineImageType(const QByteArray& bytes);
// The picture in PNG, decoded and encoded off the main thread. Throws std::runtime_error
// "Failed to convert BMP to PNG" when nothing comes back.
QCoro::Task<QByteArray> convertBmpToPng(QByteArray bmp);

// Deletes the files that pickers copied into the cache. The desktop pickers copy nothing, so
// here it deletes nothing; what a platform does not offer is logged as a warning.
QCoro::Task<> clearPickerCache(PlatformEnvironment platform = PlatformEnvironment::current());

}  // namespace bryndle
