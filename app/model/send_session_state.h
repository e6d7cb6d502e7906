#pragma once

#include "common/model/device.h"
#include "common/model/dto/file_dto.h"
#include "common/model/file_status.h"
#include "common/model/session_status.h"
#include "core/ordered_map.h"
#include "core/record.h"
#include "model/session_state.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace bryndle {

// One upload running on a worker; the send service removes it by matching both fields.
struct SendingTask {
  int isolateIndex = 0;
  std::int64_t taskId = 0;
  bool operator==(const SendingTask&) const = default;
};
BRYNDLE_RECORD(SendingTask, isolateIndex, taskId)

struct SendingFileChanges;

// One offered file of an outgoing transfer, with the source of its content: `path` for a file
// on disk, `bytes` for content in memory, `asset` for a media-library entry (its id).
struct SendingFile {
  FileDto file{};
  FileStatus status = FileStatus::queue;
  std::optional<QString> token{};  // given by the receiver once it accepted the file
  std::optional<QByteArray> thumbnail{};
  std::optional<QString> asset{};
  std::optional<QString> path{};
  std::optional<QByteArray> bytes{};
  std::optional<QString> errorMessage{};

  // The token is the file's upload credential; byte arrays print as their lengths.
  static constexpr std::array<std::string_view, 1> redactedInText{"token"};
  SendingFile copyWith(const SendingFileChanges& changes) const;
  bool operator==(const SendingFile&) const = default;
};
BRYNDLE_RECORD(SendingFile, file, status, token, thumbnail, asset, path, bytes, errorMessage)

struct SendingFileChanges {
  std::optional<FileDto> file{};
  std::optional<FileStatus> status{};
  Replace<std::optional<QString>> token{};
  Replace<std::optional<QByteArray>> thumbnail{};
  Replace<std::optional<QString>> asset{};
  Replace<std::optional<QString>> path{};
  Replace<std::optional<QByteArray>> bytes{};
  Replace<std::optional<QString>> errorMessage{};
};
BRYNDLE_CHANGES(SendingFileChanges, file, status, token, thumbnail, asset, path, bytes,
                errorMessage)

inline SendingFile SendingFile::copyWith(const SendingFileChanges& changes) const {
  return applyChanges(*this, changes);
}

struct SendSessionStateChanges;

// An outgoing transfer, kept by the send service under its session id.
struct SendSessionState {
  QString sessionId{};
  std::optional<QString> remoteSessionId{};  // the receiver's id; none for "1.0" receivers
  bool background = false;                   // runs without pages of its own
  SessionStatus status = SessionStatus::waiting;
  Device target{};
  OrderedMap<QString, SendingFile> files{};  // keyed by the id of each FileDto
  std::optional<std::int64_t> startTime{};
  std::optional<std::int64_t> endTime{};
  std::optional<std::vector<SendingTask>> sendingTasks{};
  std::optional<QString> errorMessage{};

  SendSessionState copyWith(const SendSessionStateChanges& changes) const;
  bool operator==(const SendSessionState&) const = default;
};
BRYNDLE_RECORD(SendSessionState, sessionId, remoteSessionId, background, status, target, files,
               startTime, endTime, sendingTasks, errorMessage)

struct SendSessionStateChanges {
  std::optional<QString> sessionId{};
  Replace<std::optional<QString>> remoteSessionId{};
  std::optional<bool> background{};
  std::optional<SessionStatus> status{};
  std::optional<Device> target{};
  std::optional<OrderedMap<QString, SendingFile>> files{};
  Replace<std::optional<std::int64_t>> startTime{};
  Replace<std::optional<std::int64_t>> endTime{};
  Replace<std::optional<std::vector<SendingTask>>> sendingTasks{};
  Replace<std::optional<QString>> errorMessage{};
};
BRYNDLE_CHANGES(SendSessionStateChanges, sessionId, remoteSessionId, background, status, target,
                files, startTime, endTime, sendingTasks, errorMessage)

inline SendSessionState SendSessionState::copyWith(const SendSessionStateChanges& changes) const {
  return applyChanges(*this, changes);
}

}  // namespace bryndle
