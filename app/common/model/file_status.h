#pragma once

#include "core/record.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace bryndle {

enum class FileStatus { queue, skipped, sending, failed, finished };
BRYNDLE_ENUM(FileStatus, queue, skipped, sending, failed, finished)

// True when no file is waiting or in transfer any more (also for no files at all): the session
// is over.
template <class Range>
bool isFinishedOrError(const Range& statuses) {
  return std::all_of(std::begin(statuses), std::end(statuses), [](FileStatus status) {
    return status == FileStatus::skipped || status == FileStatus::failed ||
           status == FileStatus::finished;
  });
}

// True when every file was finished or skipped (also for no files at all): nothing failed.
template <class Range>
bool isFinishedOrSkipped(const Range& statuses) {
  return std::all_of(std::begin(statuses), std::end(statuses), [](FileStatus status) {
    return status == FileStatus::skipped || status == FileStatus::finished;
  });
}

inline bool isFinishedOrError(std::initializer_list<FileStatus> statuses) {
  return isFinishedOrError<std::initializer_list<FileStatus>>(statuses);
}
inline bool isFinishedOrSkipped(std::initializer_list<FileStatus> statuses) {
  return isFinishedOrSkipped<std::initializer_list<FileStatus>>(statuses);
}

}  // namespace bryndle
