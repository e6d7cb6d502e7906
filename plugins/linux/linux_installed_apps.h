#pragma once

#include <QMetaObject>

#include "plugins/installed_apps_plugin.h"

namespace bryndle::plugins {

// Desktops keep no list of installed applications with package files to send.
class LinuxInstalledApps final : public InstalledAppsPlugin {
 public:
  using InstalledAppsPlugin::InstalledAppsPlugin;
  void listApplications(bool, bool, Done done) override {
    // Answered from the event loop, as a platform's listing would be.
    QMetaObject::invokeMethod(
        this,
        [done = std::move(done)] {
          if (done) {
            done(InstalledApplicationsResult{
                {}, QStringLiteral("This platform has no list of installed applications")});
          }
        },
        Qt::QueuedConnection);
  }
};

}  // namespace bryndle::plugins
