#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/util/traced_error.h"
#include "model/cross_file.h"
#include "plugins/gallery_plugin.h"
#include "plugins/installed_apps_plugin.h"

namespace bryndle {

// A source that cannot become an item: a file that cannot be read, a folder that cannot be
// listed.
class CrossFileError : public TracedError {
 public:
  using TracedError::TracedError;
};

// A file that a picker dialog or a drop on the window handed over, as they report it.
struct PickedFile {
  QString name{};
  QString path{};
  std::optional<QDateTime> lastModified{};
};

// A file as a picker hands it over: its name and its modification time, read from the file
// system's record of it (never from its content, so its access time stays as it was).
PickedFile pickedFileAt(const QString& path);

// Turn one source into one item to send. They look at the file's size and times only and
// never read its content; each throws CrossFileError when the file is missing, is a folder or
// cannot be read.
namespace CrossFileConverters {

// A file on disk: named after the last part of its path.
QCoro::Task<CrossFile> convertFile(QString path);
// A picked or dropped file: the picker's name and modification time; no access time.
QCoro::Task<CrossFile> convertPickedFile(PickedFile file);
// An attachment that another program shared with us.
QCoro::Task<CrossFile> convertSharedItem(QString path);
// An installed application, sent as its package file: "<name> - v<version>.apk" (no
// " - v<version>" without a version), its icon as the thumbnail.
QCoro::Task<CrossFile> convertApplication(plugins::InstalledApplication application);
// A picture or video of the media library: its title, and its full-size file.
QCoro::Task<CrossFile> convertMediaAsset(plugins::MediaAsset asset);

}  // namespace CrossFileConverters

// Every file below `folderPath`, links followed, in listing order, each named by the
// folder's own name, "/" and its path relative to the folder. Throws CrossFileError when the
// folder itself cannot be listed. A subfolder that cannot be read, or a link that leads back
// into the folders above it, ends the listing with a warning and the files found so far, so
// that one odd entry does not lose the rest of a large selection.
QCoro::Task<std::vector<CrossFile>> listDirectoryFiles(QString folderPath);

}  // namespace bryndle
