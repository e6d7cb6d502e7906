#include "util/native/pending_file_names.h"

#include "util/native/file_name_rules.h"

#include <algorithm>

namespace bryndle {

PendingFileNames::Choice PendingFileNames::hold(const QString& folder, const QString& fileName,
                                                int fromCount) {
  const std::lock_guard lock(mutex_);
  for (int count = std::max(fromCount, 1);; ++count) {
    QString candidate = candidateFileName(fileName, count);
    // A peer's file under one of our temporary names would be taken for a leftover and deleted
    // at the next start: it gets a numbered name, which never is one.
    if (isTemporaryFileName(candidate)) continue;
    QString path = folder + u'/' + candidate;
    if (paths_.contains(path)) continue;
    paths_.insert(path);
    return Choice{count, std::move(candidate), std::move(path)};
  }
}

void PendingFileNames::release(const QString& path) {
  const std::lock_guard lock(mutex_);
  paths_.remove(path);
}

}  // namespace bryndle
