#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>
#include <unordered_map>
#include <vector>

#include "core/record_hash.h"
#include "model/apk_provider_param.h"
#include "plugins/installed_apps_plugin.h"

namespace bryndle {

using plugins::InstalledApplication;

// The applications that the page lists for `query` (apkProvider): the query trimmed and in
// lower case; when it is not empty, those whose app name in lower case contains it or whose
// package name contains it as it stands; sorted by app name, case-sensitive.
std::vector<InstalledApplication> filterInstalledApps(
    const std::vector<InstalledApplication>& applications, const QString& query);

// The listings of the installed applications, one per key, each asked of the platform once
// and kept for the life of the process. A listing that failed stays failed (the page keeps
// its loading indicator) and is logged once.
class ApkListCache : public QObject {
  Q_OBJECT
 public:
  struct Entry {
    bool loaded = false;
    bool failed = false;
    std::vector<InstalledApplication> applications;
  };

  // Without a source every listing fails.
  explicit ApkListCache(plugins::InstalledAppsPlugin* source, QObject* parent = nullptr);

  // The listing of `key`, asking the platform the first time; null never.
  const Entry& listing(const CachedApkProviderParam& key);
  // The listing as it stands, without asking; null when never asked.
  const Entry* find(const CachedApkProviderParam& key) const;

 Q_SIGNALS:
  // A listing ended, with applications or failed.
  void listingEnded();

 private:
  QPointer<plugins::InstalledAppsPlugin> source_;
  std::unordered_map<CachedApkProviderParam, Entry, RecordHash> entries_;
};

// The lengths of package files by path (apkSizeProvider), read off the main thread on the
// first ask and kept. A file whose length cannot be read has none.
class ApkSizeCache : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The length when it is known; the first ask starts reading it.
  std::optional<qint64> size(const QString& path);

 Q_SIGNALS:
  void sizeRead(const QString& path);

 private:
  QHash<QString, std::optional<qint64>> sizes_;
  QSet<QString> reading_;
};

}  // namespace bryndle
