/*
 * Passes the URL to Qt's desktop services and returns their answer.
 */
#include "plugins/linux/linux_url_launcher.h"

#include <QDesktopServices>

namespace bryndle::plugins {

bool LinuxUrlLauncher::launch(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace bryndle::plugins
