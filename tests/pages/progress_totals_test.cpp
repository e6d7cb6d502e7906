#include "pages/progress_totals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace bryndle {
namespace {

using Reading = ProgressTotals::RowReading;

struct Totals {
  std::int64_t bytes = 0;
  int finished = 0;
  int done = 0;
  bool operator==(const Totals&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Totals& totals) {
  return out << "{bytes " << totals.bytes << ", finished " << totals.finished << ", done "
             << totals.done << "}";
}

// What the page's rows read now, changed step by step.
struct LiveRows {
  std::vector<FileDto> files;
  std::vector<Reading> rows;

  void add(std::int64_t size, FileStatus status = FileStatus::queue) {
    FileDto file;
    file.id = QStringLiteral("file-%1").arg(files.size());
    file.size = size;
    files.push_back(file);
    rows.push_back({0, status});
  }
  ProgressTotals::ReadRow reader() const {
    return [this](std::size_t row) { return rows.at(row); };
  }
  // The totals counted from scratch over every row.
  Totals recount() const {
    Totals totals;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      totals.bytes += std::llround(rows[row].progress * static_cast<double>(files[row].size));
      totals.finished += rows[row].status == FileStatus::finished;
      totals.done +=
          rows[row].status == FileStatus::finished || rows[row].status == FileStatus::skipped;
    }
    return totals;
  }
};

Totals totalsOf(const ProgressTotals& totals) {
  return {totals.currentBytes(), totals.finishedRows(), totals.doneRows()};
}

// One report of a file's progress or status, as the page's sources deliver them.
struct Change {
  int row;
  double progress;
  FileStatus status;
};

struct Case {
  const char* name;
  std::vector<std::vector<Change>> steps;  // the changes of each update
  Totals last;                             // after the last step
};

// Four files: 1000, 2000 and 4000 bytes waiting, 8000 bytes skipped by the receiver.
LiveRows fourFiles() {
  LiveRows live;
  live.add(1000);
  live.add(2000);
  live.add(4000);
  live.add(8000, FileStatus::skipped);
  return live;
}

TEST(ProgressTotalsTest, TheRunningTotalsAlwaysEqualARecountFromScratch) {
  const std::vector<Case> cases{
      {"files added, nothing moved yet", {}, {0, 0, 1}},
      {"progress reported",
       {{{0, 0.5, FileStatus::sending}}, {{1, 0.25, FileStatus::sending}}},
       {1000, 0, 1}},
      {"a file finishing",
       {{{0, 0.5, FileStatus::sending}}, {{0, 1.0, FileStatus::finished}}},
       {1000, 1, 2}},
      {"a failed file keeps the bytes that came and is not done",
       {{{2, 0.25, FileStatus::sending}}, {{2, 0.25, FileStatus::failed}}},
       {1000, 0, 1}},
      {"a file updated twice before one update counts once",
       {{{1, 0.25, FileStatus::sending}, {1, 0.75, FileStatus::sending}}},
       {1500, 0, 1}},
      {"a file updated twice in two updates replaces what it added",
       {{{1, 0.75, FileStatus::sending}}, {{1, 0.5, FileStatus::sending}}},
       {1000, 0, 1}},
      {"every file to its end",
       {{{0, 1.0, FileStatus::finished}, {1, 1.0, FileStatus::finished}},
        {{2, 0.5, FileStatus::sending}},
        {{2, 1.0, FileStatus::finished}}},
       {7000, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveRows live = fourFiles();
    ProgressTotals totals;
    totals.setFiles(live.files);
    totals.update(live.reader());
    EXPECT_EQ(totals.rowsRead(), 4);
    EXPECT_EQ(totalsOf(totals), live.recount());
    for (const std::vector<Change>& step : c.steps) {
      std::set<int> changedRows;
      for (const Change& change : step) {
        live.rows[change.row] = {change.progress, change.status};
        totals.markFileChanged(live.files[change.row].id);
        changedRows.insert(change.row);
      }
      const int readBefore = totals.rowsRead();
      totals.update(live.reader());
      EXPECT_EQ(totals.rowsRead() - readBefore, static_cast<int>(changedRows.size()));
      EXPECT_EQ(totalsOf(totals), live.recount());
    }
    EXPECT_EQ(totalsOf(totals), c.last);
  }
}

TEST(ProgressTotalsTest, NewFilesAreAllReadAgainAndUnknownFilesArePassedOver) {
  LiveRows live = fourFiles();
  ProgressTotals totals;
  totals.setFiles(live.files);
  live.rows[0] = {1.0, FileStatus::finished};
  totals.update(live.reader());
  EXPECT_EQ(totalsOf(totals), (Totals{1000, 1, 2}));

  // A report for a file the rows do not hold reads nothing.
  totals.markFileChanged(QStringLiteral("elsewhere"));
  const int readBefore = totals.rowsRead();
  totals.update(live.reader());
  EXPECT_EQ(totals.rowsRead(), readBefore);

  // Other files take the rows' place: the totals start again from them.
  live.add(500);
  live.rows[1] = {0.5, FileStatus::sending};
  totals.setFiles(live.files);
  totals.update(live.reader());
  EXPECT_EQ(totals.rowsRead() - readBefore, 5);
  EXPECT_EQ(totalsOf(totals), live.recount());
  EXPECT_EQ(totalsOf(totals), (Totals{2000, 1, 2}));
}

TEST(ProgressTotalsTest, EveryRowIsReadAgainWhenAllMayHaveChanged) {
  LiveRows live = fourFiles();
  ProgressTotals totals;
  totals.setFiles(live.files);
  totals.update(live.reader());
  // Changes that nobody reported one by one, then "everything may have changed".
  live.rows[0] = {1.0, FileStatus::finished};
  live.rows[2] = {0.5, FileStatus::sending};
  totals.markAllChanged();
  totals.update(live.reader());
  EXPECT_EQ(totals.rowsRead(), 8);
  EXPECT_EQ(totalsOf(totals), live.recount());
  EXPECT_EQ(totalsOf(totals), (Totals{3000, 1, 2}));
}

// A session of two blocks: a change in the second block is read alone, not with the rest of
// its block, and a session that went and came back is read again whole.
TEST(ProgressTotalsTest, TheSessionsChangesAreReadEntryByEntry) {
  constexpr int kBlock = static_cast<int>(OrderedMap<QString, SendingFile>::kBlockSize);
  LiveRows live;
  OrderedMap<QString, SendingFile> session;
  for (int i = 0; i < 2 * kBlock; ++i) {
    live.add(100);
    SendingFile file;
    file.file = live.files.back();
    session.insertOrAssign(file.file.id, file);
  }
  ProgressTotals totals;
  totals.setFiles(live.files);
  totals.compareWith(session);
  totals.update(live.reader());
  EXPECT_EQ(totals.rowsRead(), 2 * kBlock);

  // Nothing changed: nothing is read.
  totals.compareWith(session);
  totals.update(live.reader());
  EXPECT_EQ(totals.rowsRead(), 2 * kBlock);

  const int last = 2 * kBlock - 1;
  const QString lastId = live.files[last].id;
  session.insertOrAssign(lastId, session.find(lastId)->copyWith({.status = FileStatus::finished}));
  live.rows[last] = {1.0, FileStatus::finished};
  totals.compareWith(session);
  totals.update(live.reader());
  EXPECT_EQ(totals.rowsRead(), 2 * kBlock + 1);
  EXPECT_EQ(totalsOf(totals), live.recount());
  EXPECT_EQ(totalsOf(totals), (Totals{100, 1, 1}));

  // Gone, then back (here as a receive session): each time every row is read again.
  totals.sessionGone();
  totals.update(live.reader());
  const int readWhileGone = totals.rowsRead();
  EXPECT_EQ(readWhileGone, 4 * kBlock + 1);
  live.rows[0] = {1.0, FileStatus::finished};
  OrderedMap<QString, ReceivingFile> received;
  for (const FileDto& file : live.files)
    received.insertOrAssign(file.id, ReceivingFile{.file = file});
  totals.compareWith(received);
  totals.update(live.reader());
  EXPECT_EQ(totals.rowsRead() - readWhileGone, 2 * kBlock);
  EXPECT_EQ(totalsOf(totals), live.recount());
  EXPECT_EQ(totalsOf(totals), (Totals{200, 2, 2}));
}

}  // namespace
}  // namespace bryndle
