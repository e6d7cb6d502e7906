#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/model/dto/file_dto.h"
#include "common/model/file_status.h"
#include "core/ordered_map.h"
#include "model/receive_session_state.h"
#include "model/send_session_state.h"
#include "pages/progress_files_model.h"

namespace bryndle {

// The running totals of the progress page's files: the bytes moved, the files finished and the
// files done (finished or skipped). Brought up to date from what changed since the last look:
// only the rows whose progress was reported or whose block of the session's files changed are
// read again, so an update costs the same for 10 files as for 20,000.
class ProgressTotals {
 public:
  // What the totals take from a row as it is now.
  struct RowReading {
    double progress = 0;  // 0..1
    FileStatus status = FileStatus::queue;
  };
  using ReadRow = std::function<RowReading(std::size_t row)>;

  // The rows, one per file in this order; every row is read at the next update.
  void setFiles(const std::vector<FileDto>& files);
  // The same, from the rows of the page.
  void setFiles(const std::vector<ProgressFile>& files);
  // The row of this file may have changed; a file without a row is passed over.
  void markFileChanged(const QString& fileId);
  // Every row may have changed.
  void markAllChanged() { allRowsChanged_ = true; }
  // Marks the rows of the files the session changed since the last look; the blocks the
  // session shares with that look are skipped unseen.
  void compareWith(const OrderedMap<QString, ReceivingFile>& files);
  void compareWith(const OrderedMap<QString, SendingFile>& files);
  // The session is gone: nothing to compare with, and every row is read again once it is back.
  void sessionGone();
  // Reads again the rows marked since the last update (every row when all may have changed)
  // and brings the totals up to date.
  void update(const ReadRow& read);

  std::int64_t currentBytes() const { return currentBytes_; }
  int finishedRows() const { return finishedRows_; }
  int doneRows() const { return doneRows_; }
  // How many rows were read so far, over every update.
  int rowsRead() const { return rowsRead_; }

 private:
  template <class File>
  void compare(const OrderedMap<QString, File>& files, OrderedMap<QString, File>& seen);
  void sawSession(bool present);
  void markRowChanged(int row);

  // What each row added to the totals when it was last read.
  struct RowTotal {
    std::int64_t bytes = 0;
    FileStatus status = FileStatus::queue;
  };
  // The row of a file, found by the hash of its id in rowsByHash_, sorted by hash: 16 bytes a
  // row where a hash table of the ids took 42. Two ids of one hash both mark their rows, which
  // costs a second reading and nothing else.
  struct RowOfHash {
    std::size_t hash = 0;
    int row = 0;
  };
  std::vector<std::int64_t> sizes_;
  std::vector<RowTotal> rowTotals_;
  std::vector<RowOfHash> rowsByHash_;
  std::vector<int> changedRows_;
  std::vector<bool> rowChanged_;
  bool allRowsChanged_ = true;
  std::int64_t currentBytes_ = 0;
  int finishedRows_ = 0;
  int doneRows_ = 0;
  int rowsRead_ = 0;
  // The session's files as last read, to find what changed since.
  bool sessionSeen_ = false;
  OrderedMap<QString, ReceivingFile> seenReceived_;
  OrderedMap<QString, SendingFile> seenSent_;
};

}  // namespace bryndle
