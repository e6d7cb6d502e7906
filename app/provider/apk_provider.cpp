/*
 * Filters installed applications and caches two slow answers about them: the listings and the
 * package file sizes. Both caches return at once with what they hold, start the work on the first
 * ask and emit a signal when it ends, after which the caller asks again.
 */
#include "provider/apk_provider.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>

#include "common/util/logger.h"
#include "common/util/logger_names.h"

namespace bryndle {

std::vector<InstalledApplication> filterInstalledApps(
    const std::vector<InstalledApplication>& applications, const QString& query) {
  const QString needle = query.trimmed().toLower();
  std::vector<InstalledApplication> kept;
  kept.reserve(applications.size());
  for (const InstalledApplication& application : applications) {
    if (needle.isEmpty() || application.appName.toLower().contains(needle) ||
        application.packageName.contains(needle)) {
      kept.push_back(application);
    }
  }
  // Stable, so applications with equal names keep the order they came in.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const InstalledApplication& a, const InstalledApplication& b) {
                     return QString::compare(a.appName, b.appName, Qt::CaseSensitive) < 0;
                   });
  return kept;
}

ApkListCache::ApkListCache(plugins::InstalledAppsPlugin* source, QObject* parent)
    : QObject(parent), source_(source) {}

const ApkListCache::Entry* ApkListCache::find(const CachedApkProviderParam& key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

const ApkListCache::Entry& ApkListCache::listing(const CachedApkProviderParam& key) {
  if (const auto found = entries_.find(key); found != entries_.end()) return found->second;
  // The entry exists before the platform is asked, so a second call for this key finds it
  // unfinished and does not ask again. References into an unordered_map survive rehashing and no
  // entry is ever erased, so the returned one holds as long as the cache.
  const Entry& entry = entries_[key];
  auto end = [self = QPointer<ApkListCache>(this),
              key](plugins::InstalledApplicationsResult result) {
    if (!self) return;
    Entry& ended = self->entries_[key];
    if (result.error) {
      ended.failed = true;
      Logger(logger_names::filePickerHelper)
          .warning(QStringLiteral("Failed to list the installed apps"), *result.error);
    } else {
      ended.loaded = true;
      ended.applications = std::move(result.applications);
    }
    Q_EMIT self->listingEnded();
  };
  if (source_) {
    source_->listApplications(key.includeSystemApps, key.onlyAppsWithLaunchIntent, std::move(end));
  } else {
    // Queued, so the failure comes after this call has returned, as an unfinished entry first; it
    // is dropped if the cache is destroyed before then.
    QMetaObject::invokeMethod(
        this,
        [end = std::move(end)]() mutable {
          end(plugins::InstalledApplicationsResult{
              {}, QStringLiteral("No source of installed applications")});
        },
        Qt::QueuedConnection);
  }
  return entry;
}

std::optional<qint64> ApkSizeCache::size(const QString& path) {
  // A stored nullopt is an answer too: a file found unreadable is not read again.
  if (const auto found = sizes_.constFind(path); found != sizes_.constEnd()) return *found;
  if (reading_.contains(path)) return std::nullopt;
  reading_.insert(path);
  QPointer<ApkSizeCache> self(this);
  QThreadPool::globalInstance()->start([self, path] {
    const QFileInfo info(path);
    const std::optional<qint64> length = info.exists() && info.isFile() && info.isReadable()
                                             ? std::optional<qint64>(info.size())
                                             : std::nullopt;
    // The worker touches no member. It posts the length to the main thread, where `self` is
    // checked before the set and the hash are changed.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, path, length] {
      if (!self) return;
      self->reading_.remove(path);
      self->sizes_.insert(path, length);
      Q_EMIT self->sizeRead(path);
    });
  });
  return std::nullopt;
}

}  // namespace bryndle
