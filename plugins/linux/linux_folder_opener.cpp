#include "plugins/linux/linux_folder_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace bryndle::plugins {

bool LinuxFolderOpener::openFolder(const QString& folder) {
  // A file URL: the path never passes through a shell or a command line.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace bryndle::plugins
