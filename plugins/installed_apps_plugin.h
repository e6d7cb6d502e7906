#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace bryndle::plugins {

// One application installed on the device, as the platform lists it.
struct InstalledApplication {
  QString packageName{};
  QString appName{};
  // The package file the application was installed from; it is what gets sent.
  QString packageFilePath{};
  std::optional<QString> versionName{};
  // The icon's encoded picture (PNG or the like), when the platform has one.
  std::optional<QByteArray> icon{};

  bool operator==(const InstalledApplication&) const = default;
};

// The answer of one listing: the applications, or the reason there are none to show.
struct InstalledApplicationsResult {
  std::vector<InstalledApplication> applications{};
  std::optional<QString> error{};
};

// The applications installed on the device, with their package files. Only phones keep such
// a list; elsewhere the listing fails with a reason.
class InstalledAppsPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  using Done = std::function<void(InstalledApplicationsResult)>;
  // Lists the applications, with system applications only when asked for and, when
  // `onlyAppsWithLaunchIntent`, only those the user can start. `done` is called once, later.
  virtual void listApplications(bool includeSystemApps, bool onlyAppsWithLaunchIntent,
                                Done done) = 0;
};

}  // namespace bryndle::plugins
