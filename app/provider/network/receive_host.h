#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/model/device.h"
#include "common/model/file_type.h"

namespace bryndle {

// The settings an incoming transfer reads, anew for every request.
struct ReceiveSettings {
  std::optional<QString> receivePin;
  bool quickSave = false;
  bool quickSaveFromFavorites = false;
  std::optional<QString> destination;
  bool saveToGallery = false;
};

// The values of one new entry of the receive history.
struct HistoryAddition {
  QString id;
  QString fileName;
  FileType fileType = FileType::other;
  std::optional<QString> path;
  bool savedToGallery = false;
  bool isMessage = false;
  std::int64_t fileSize = 0;
  QString senderAlias;
  QDateTime timestamp;  // UTC
};

// What the receive controller asks of the rest of the application: settings, favourites,
// history, folders, the sender's cancel route and our own send sessions. The application
// implements it over its services; tests use a fake.
class ReceiveHost {
 public:
  virtual ~ReceiveHost() = default;

  virtual ReceiveSettings receiveSettings() const = 0;
  // The alias of the first favourite with this fingerprint.
  virtual std::optional<QString> favoriteAlias(const QString& fingerprint) const = 0;
  // Stored only while keeping a history is on; a failure is the host's to log.
  virtual QCoro::Task<void> addHistoryEntry(HistoryAddition entry) = 0;
  virtual QString defaultDownloadDirectory() const = 0;
  virtual QString temporaryDirectory() const = 0;
  // Posts to the sender's cancel route with the session id; throws on failure.
  virtual QCoro::Task<void> notifySenderOfCancel(Device sender, QString sessionId) = 0;
  // A receiver of one of our send sessions cancels it: on the "2.1" path the session with
  // this remote id, on the "1.0" path (no id) the only one. Answers whether it was cancelled
  // (it exists, its target is `ip` and it is sending).
  virtual bool cancelSendSessionByReceiver(std::optional<QString> remoteSessionId, QString ip) = 0;
  // Asks the user for a review when the moment is right; after a finished reception.
  virtual void maybeAskForReview() {}
};

}  // namespace bryndle
