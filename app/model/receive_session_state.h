#pragma once

#include "common/model/device.h"
#include "common/model/dto/file_dto.h"
#include "common/model/file_status.h"
#include "common/model/file_token.h"
#include "common/model/session_status.h"
#include "core/answer_channel.h"
#include "core/ordered_map.h"
#include "core/ordered_set.h"
#include "core/record.h"
#include "model/session_state.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace bryndle {

// The user's answer to an incoming request: the accepted file ids, each with the name to save
// under (an empty map accepts nothing). A decline closes the channel without a value.
using ReceiveResponseHandler = AnswerChannel<OrderedMap<QString, QString>>;

struct ReceivingFileChanges;

// One offered file of an incoming transfer.
struct ReceivingFile {
  FileDto file{};
  FileStatus status = FileStatus::queue;
  std::optional<FileToken> token{};  // this device gave it to the sender for this file
  std::optional<QString> desiredName{};
  std::optional<QString> path{};  // where it was saved
  bool savedToGallery = false;
  std::optional<QString> errorMessage{};

  static constexpr std::array<std::string_view, 1> redactedInText{"token"};
  ReceivingFile copyWith(const ReceivingFileChanges& changes) const;
  bool operator==(const ReceivingFile&) const = default;
};
BRYNDLE_RECORD(ReceivingFile, file, status, token, desiredName, path, savedToGallery, errorMessage)

struct ReceivingFileChanges {
  std::optional<FileDto> file{};
  std::optional<FileStatus> status{};
  Replace<std::optional<FileToken>> token{};
  Replace<std::optional<QString>> desiredName{};
  Replace<std::optional<QString>> path{};
  std::optional<bool> savedToGallery{};
  Replace<std::optional<QString>> errorMessage{};
};
BRYNDLE_CHANGES(ReceivingFileChanges, file, status, token, desiredName, path, savedToGallery,
                errorMessage)

inline ReceivingFile ReceivingFile::copyWith(const ReceivingFileChanges& changes) const {
  return applyChanges(*this, changes);
}

struct ReceiveSessionStateChanges;

// The one incoming transfer of the server.
struct ReceiveSessionState {
  QString sessionId{};
  SessionStatus status = SessionStatus::waiting;
  Device sender{};
  QString senderAlias{};  // a matching favourite's alias, else the announced one
  OrderedMap<QString, ReceivingFile> files{};  // keyed by the id of each FileDto
  std::optional<std::int64_t> startTime{};
  std::optional<std::int64_t> endTime{};
  QString destinationDirectory{};
  QString cacheDirectory{};
  bool saveToGallery = false;
  OrderedSet<QString> createdDirectories{};
  std::optional<ReceiveResponseHandler> responseHandler{};  // while the user decides

  // The text of a transfer that is one text message: the only file's preview when its type
  // is text; otherwise none.
  std::optional<QString> message() const {
    if (files.size() != 1) return std::nullopt;
    const FileDto& only = files.begin()->second.file;
    return only.fileType == FileType::text ? only.preview : std::nullopt;
  }

  // The sender sent folders: a file name holds "/".
  bool containsDirectories() const {
    return std::any_of(files.begin(), files.end(), [](const auto& entry) {
      return entry.second.file.fileName.contains(QLatin1Char('/'));
    });
  }

  ReceiveSessionState copyWith(const ReceiveSessionStateChanges& changes) const;
  bool operator==(const ReceiveSessionState&) const = default;
};
BRYNDLE_RECORD(ReceiveSessionState, sessionId, status, sender, senderAlias, files, startTime,
               endTime, destinationDirectory, cacheDirectory, saveToGallery, createdDirectories,
               responseHandler)

struct ReceiveSessionStateChanges {
  std::optional<QString> sessionId{};
  std::optional<SessionStatus> status{};
  std::optional<Device> sender{};
  std::optional<QString> senderAlias{};
  std::optional<OrderedMap<QString, ReceivingFile>> files{};
  Replace<std::optional<std::int64_t>> startTime{};
  Replace<std::optional<std::int64_t>> endTime{};
  std::optional<QString> destinationDirectory{};
  std::optional<QString> cacheDirectory{};
  std::optional<bool> saveToGallery{};
  std::optional<OrderedSet<QString>> createdDirectories{};
  Replace<std::optional<ReceiveResponseHandler>> responseHandler{};
};
BRYNDLE_CHANGES(ReceiveSessionStateChanges, sessionId, status, sender, senderAlias, files,
                startTime, endTime, destinationDirectory, cacheDirectory, saveToGallery,
                createdDirectories, responseHandler)

inline ReceiveSessionState ReceiveSessionState::copyWith(
    const ReceiveSessionStateChanges& changes) const {
  return applyChanges(*this, changes);
}

}  // namespace bryndle
