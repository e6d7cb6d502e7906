#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "plugins/installed_apps_plugin.h"

// Without Widgets, so that the services' tests can use it too.
namespace bryndle::test {

// Installed applications per (system apps included, launchable only) key. Counts the
// listings, can hold the answers back until `release`, and can fail every listing.
class FakeInstalledApps final : public plugins::InstalledAppsPlugin {
 public:
  struct Asked {
    bool includeSystemApps;
    bool onlyAppsWithLaunchIntent;
  };
  void listApplications(bool includeSystemApps, bool onlyAppsWithLaunchIntent, Done done) override {
    asked.push_back({includeSystemApps, onlyAppsWithLaunchIntent});
    plugins::InstalledApplicationsResult result;
    if (failure) {
      result.error = *failure;
    } else {
      result.applications = includeSystemApps ? withSystemApps : withoutSystemApps;
    }
    held.emplace_back(std::move(done), std::move(result));
    if (!hold) release();
  }
  // Answers every listing held back so far, oldest first.
  void release() {
    auto answers = std::move(held);
    held.clear();
    for (auto& [done, result] : answers) {
      if (done) done(std::move(result));
    }
  }
  int calls() const { return static_cast<int>(asked.size()); }

  std::vector<plugins::InstalledApplication> withoutSystemApps;
  std::vector<plugins::InstalledApplication> withSystemApps;
  std::optional<QString> failure;
  bool hold = false;
  std::vector<Asked> asked;
  std::vector<std::pair<Done, plugins::InstalledApplicationsResult>> held;
};

}  // namespace bryndle::test
