#pragma once

#include <QString>

#include <array>
#include <string_view>

#include "core/record.h"

namespace bryndle {

// What the app picker lists: the search text and the filters of the platform's listing.
struct ApkProviderParam {
  QString query{};
  bool includeSystemApps = false;
  bool onlyAppsWithLaunchIntent = true;
  bool selectMultipleApps = false;

  // Parameters kept before multi-select existed lack the flag: single selection.
  static constexpr std::array<std::string_view, 1> defaultedFields{"selectMultipleApps"};

  bool operator==(const ApkProviderParam&) const = default;
};
BRYNDLE_RECORD(ApkProviderParam, query, includeSystemApps, onlyAppsWithLaunchIntent,
               selectMultipleApps)

// The key under which one listing of the installed applications is kept: the parameters
// without the search text, which filters the kept list instead of asking again.
struct CachedApkProviderParam {
  bool includeSystemApps = false;
  bool onlyAppsWithLaunchIntent = true;
  bool selectMultipleApps = false;

  static CachedApkProviderParam of(const ApkProviderParam& param) {
    return CachedApkProviderParam{param.includeSystemApps, param.onlyAppsWithLaunchIntent,
                                  param.selectMultipleApps};
  }

  bool operator==(const CachedApkProviderParam&) const = default;
};
BRYNDLE_RECORD(CachedApkProviderParam, includeSystemApps, onlyAppsWithLaunchIntent,
               selectMultipleApps)

}  // namespace bryndle
