#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/answer_channel.h"
#include "core/service.h"
#include "model/receive_history_entry.h"
#include "provider/store_write_turns.h"

namespace bryndle {

class PersistenceService;

// Newest first.
using ReceiveHistory = std::vector<ReceiveHistoryEntry>;

inline constexpr std::size_t kReceiveHistoryLength = 30;
// What an entry keeps of a message's text, in UTF-16 units, with "…" after a cut: the history
// lists a message by its text, and 30 messages of 15 MB each would make the settings file,
// rewritten whole on every change and read at every start, 450 MB. Its size stays that of the
// whole message. The message page shows all of it while the request is open.
inline constexpr qsizetype kMessageExcerptLength = 2000;

// Where the history is kept: the settings file's list of JSON texts, newest first, and the
// user's choice whether to keep one at all. A write that fails throws and leaves the stored
// list as it was.
class ReceiveHistoryStore {
 public:
  virtual ~ReceiveHistoryStore() = default;
  virtual QStringList getReceiveHistory() const = 0;
  virtual QCoro::Task<void> setReceiveHistory(QStringList history) = 0;
  virtual bool isSaveToHistory() const = 0;
};

// The history of the settings store, which outlives the service.
class PersistenceReceiveHistoryStore : public ReceiveHistoryStore {
 public:
  explicit PersistenceReceiveHistoryStore(PersistenceService& persistence)
      : persistence_(persistence) {}
  QStringList getReceiveHistory() const override;
  QCoro::Task<void> setReceiveHistory(QStringList history) override;
  bool isSaveToHistory() const override;

 private:
  PersistenceService& persistence_;
};

// A received file or message, put first; only the 30 newest entries are kept.
struct AddHistoryEntryAction {
  QString id{};
  QString fileName{};
  FileType fileType = FileType::other;
  std::optional<QString> path{};
  bool savedToGallery = false;
  bool isMessage = false;
  std::int64_t fileSize = 0;
  QString senderAlias{};
  QDateTime timestamp{};
};

// The history after the actions, in their order: each puts its entry first, and the 30 newest
// are kept. No entry that newer ones push out is copied.
ReceiveHistory reduceAll(const std::vector<AddHistoryEntryAction>& actions,
                         const ReceiveHistory& state);

// The last things received. An addition is written to the settings file first and becomes
// the state only when the write succeeded; a failed write reaches the caller and changes
// nothing. While keeping a history is switched off, additions are dropped.
//
// The settings file is written at most once per `minWriteInterval`: additions that come
// sooner after a write wait and are written together, so that a session of thousands of
// small files rewrites the file a few times a second instead of once a file.
class ReceiveHistoryService : public Service<ReceiveHistory> {
 public:
  static constexpr std::chrono::milliseconds kMinWriteInterval{250};

  // Reads the stored list; an entry that cannot be read is left out with a warning (and
  // dropped from the file by the next addition), so that one damaged entry does not cost
  // the user the rest of the history.
  explicit ReceiveHistoryService(std::shared_ptr<ReceiveHistoryStore> store,
                                 QObject* parent = nullptr,
                                 std::chrono::milliseconds minWriteInterval = kMinWriteInterval);
  ~ReceiveHistoryService() override;

  using Service<ReceiveHistory>::dispatchAsync;
  QCoro::Task<> dispatchAsync(AddHistoryEntryAction action);

 private:
  // Additions waiting for one write, and its outcome.
  struct Batch {
    std::vector<AddHistoryEntryAction> actions;
    AnswerChannel<bool> written;
    std::exception_ptr error;
  };
  QCoro::Task<void> writePending();

  std::shared_ptr<ReceiveHistoryStore> store_;
  StoreWriteTurns turns_;
  std::chrono::milliseconds minWriteInterval_;
  std::shared_ptr<Batch> pending_;
  QElapsedTimer sinceLastWrite_;
};

// The service over the opened settings store, for the start-up wiring.
std::unique_ptr<ReceiveHistoryService> makeReceiveHistoryService(PersistenceService& persistence);

// The stored form: one JSON text an entry, newest first.
QStringList encodeReceiveHistory(const ReceiveHistory& history);
// Entries that cannot be read are left out, each with a warning.
ReceiveHistory decodeReceiveHistory(const QStringList& stored);

}  // namespace bryndle
