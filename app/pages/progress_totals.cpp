/*
 * Keeps the totals by difference: what each row last added is remembered, and an update adds only
 * the new value minus the old. Changes arrive as reported file ids or from comparing the session's
 * files with the copy kept from the last look, and both end up in one list of rows without
 * duplicates. A flag for "everything changed" overrides that list and rebuilds the sums from zero.
 */
#include "pages/progress_totals.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace bryndle {

namespace {

// Seeded per process, as Qt's own tables are: a peer cannot choose ids that all fall together.
std::size_t hashOfId(const QString& id) { return qHash(id, QHashSeed::globalSeed()); }

bool isDone(FileStatus status) {
  return status == FileStatus::finished || status == FileStatus::skipped;
}

}  // namespace

void ProgressTotals::setFiles(const std::vector<FileDto>& files) {
  std::vector<ProgressFile> rows;
  rows.reserve(files.size());
  for (const FileDto& file : files)
    rows.push_back({file.id, file.fileName, file.size, file.fileType});
  setFiles(rows);
}

// rowTotals_ still has its old length after this. Setting allRowsChanged_ is what makes the next
// update resize it before a row is read.
void ProgressTotals::setFiles(const std::vector<ProgressFile>& files) {
  sizes_.clear();
  sizes_.reserve(files.size());
  rowsByHash_.clear();
  rowsByHash_.reserve(files.size());
  for (std::size_t row = 0; row < files.size(); ++row) {
    sizes_.push_back(files[row].size);
    rowsByHash_.push_back({hashOfId(files[row].id), static_cast<int>(row)});
  }
  // Sorting puts equal hashes side by side, which the binary search and the walk in
  // markFileChanged() rely on.
  std::sort(rowsByHash_.begin(), rowsByHash_.end(), [](const RowOfHash& a, const RowOfHash& b) {
    return a.hash < b.hash || (a.hash == b.hash && a.row < b.row);
  });
  rowChanged_.assign(files.size(), false);
  changedRows_.clear();
  allRowsChanged_ = true;
}

// Ids themselves are not compared, so if the same id occurs in two rows, both are marked.
void ProgressTotals::markFileChanged(const QString& fileId) {
  const std::size_t hash = hashOfId(fileId);
  auto at = std::lower_bound(rowsByHash_.begin(), rowsByHash_.end(), hash,
                             [](const RowOfHash& entry, std::size_t h) { return entry.hash < h; });
  for (; at != rowsByHash_.end() && at->hash == hash; ++at) markRowChanged(at->row);
}

void ProgressTotals::markRowChanged(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= rowChanged_.size() || rowChanged_[row]) return;
  rowChanged_[row] = true;
  changedRows_.push_back(row);
}

template <class File>
void ProgressTotals::compare(const OrderedMap<QString, File>& files,
                             OrderedMap<QString, File>& seen) {
  // The comparison has to come before `seen` is overwritten, or nothing would ever differ.
  files.forEachEntryChangedSince(seen, [this](const auto& entry) { markFileChanged(entry.first); });
  seen = files;
  sawSession(true);
}

void ProgressTotals::compareWith(const OrderedMap<QString, ReceivingFile>& files) {
  compare(files, seenReceived_);
}

void ProgressTotals::compareWith(const OrderedMap<QString, SendingFile>& files) {
  compare(files, seenSent_);
}

void ProgressTotals::sessionGone() {
  seenReceived_.clear();
  seenSent_.clear();
  sawSession(false);
}

// A change either way marks every row; repeated calls with the same answer cost nothing.
void ProgressTotals::sawSession(bool present) {
  if (present == sessionSeen_) return;
  sessionSeen_ = present;
  allRowsChanged_ = true;
}

void ProgressTotals::update(const ReadRow& read) {
  auto reread = [&](std::size_t row) {
    ++rowsRead_;
    const RowReading now = read(row);
    RowTotal& before = rowTotals_[row];
    // A row of 1000 bytes going from 0.2 to 0.254 has 254 bytes now and 200 before, so 54 are
    // added. A transfer that starts over gives a negative difference and lowers the sum.
    const std::int64_t bytes = std::llround(now.progress * static_cast<double>(sizes_[row]));
    currentBytes_ += bytes - before.bytes;
    // Each difference is 1, 0 or -1, so a row that leaves the finished state is taken off again.
    finishedRows_ +=
        int(now.status == FileStatus::finished) - int(before.status == FileStatus::finished);
    doneRows_ += int(isDone(now.status)) - int(isDone(before.status));
    before = {bytes, now.status};
  };
  // The remembered rows and the sums must be reset together: a fresh RowTotal stands for 0 bytes
  // and a queued file, which counts in neither number.
  if (allRowsChanged_) {
    allRowsChanged_ = false;
    rowTotals_.assign(sizes_.size(), RowTotal{});
    currentBytes_ = 0;
    finishedRows_ = 0;
    doneRows_ = 0;
    for (std::size_t row = 0; row < sizes_.size(); ++row) reread(row);
  } else {
    for (const int row : changedRows_) reread(static_cast<std::size_t>(row));
  }
  // Also runs after a full pass, since rows may have been marked one by one as well. A flag left
  // set would keep markRowChanged() from listing that row again.
  for (const int row : changedRows_) rowChanged_[row] = false;
  changedRows_.clear();
}

}  // namespace bryndle
