#pragma once

#include "common/model/dto/file_dto.h"
#include "core/answer_channel.h"
#include "core/ordered_map.h"
#include "core/record.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace bryndle {

struct WebSendSessionChanges;

// A browser that asked for the offered files.
struct WebSendSession {
  QString sessionId{};
  // The user's yes or no while the browser waits; none once the browser was accepted.
  std::optional<AnswerChannel<bool>> responseHandler{};
  QString ip{};
  QString deviceInfo{};  // a readable browser and system name

  WebSendSession copyWith(const WebSendSessionChanges& changes) const;
  bool operator==(const WebSendSession&) const = default;
};
BRYNDLE_RECORD(WebSendSession, sessionId, responseHandler, ip, deviceInfo)

struct WebSendSessionChanges {
  std::optional<QString> sessionId{};
  Replace<std::optional<AnswerChannel<bool>>> responseHandler{};
  std::optional<QString> ip{};
  std::optional<QString> deviceInfo{};
};
BRYNDLE_CHANGES(WebSendSessionChanges, sessionId, responseHandler, ip, deviceInfo)

inline WebSendSession WebSendSession::copyWith(const WebSendSessionChanges& changes) const {
  return applyChanges(*this, changes);
}

// One offered file and the source of its content.
struct WebSendFile {
  FileDto file{};
  std::optional<QString> asset{};
  std::optional<QString> path{};
  std::optional<QByteArray> bytes{};

  bool operator==(const WebSendFile&) const = default;
};
BRYNDLE_RECORD(WebSendFile, file, asset, path, bytes)

struct WebSendStateChanges;

// A share-via-link offer.
struct WebSendState {
  OrderedMap<QString, WebSendSession> sessions{};
  OrderedMap<QString, WebSendFile> files{};
  bool autoAccept = false;
  std::optional<QString> pin{};
  OrderedMap<QString, int> pinAttempts{};  // per client address

  // Lists only the file ids and never the PIN.
  QString toText() const;
  WebSendState copyWith(const WebSendStateChanges& changes) const;
  bool operator==(const WebSendState&) const = default;
};
BRYNDLE_RECORD(WebSendState, sessions, files, autoAccept, pin, pinAttempts)

struct WebSendStateChanges {
  std::optional<OrderedMap<QString, WebSendSession>> sessions{};
  std::optional<OrderedMap<QString, WebSendFile>> files{};
  std::optional<bool> autoAccept{};
  Replace<std::optional<QString>> pin{};
  std::optional<OrderedMap<QString, int>> pinAttempts{};
};
BRYNDLE_CHANGES(WebSendStateChanges, sessions, files, autoAccept, pin, pinAttempts)

inline WebSendState WebSendState::copyWith(const WebSendStateChanges& changes) const {
  return applyChanges(*this, changes);
}

}  // namespace bryndle
