#include "provider/receive_history_service.h"

#include <QPointer>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "core/record_json.h"
#include "provider/persistence_service.h"

namespace bryndle {

ReceiveHistory AddHistoryEntryAction::reduce(const ReceiveHistory& state) const {
  ReceiveHistory next;
  next.reserve(kReceiveHistoryLength);
  next.push_back(ReceiveHistoryEntry{
      .id = id,
      .fileName = fileName,
      .fileType = fileType,
      .path = path,
      .savedToGallery = savedToGallery,
      .isMessage = isMessage,
      .fileSize = fileSize,
      .senderAlias = senderAlias,
      .timestamp = timestamp.toUTC(),
  });
  for (const auto& entry : state) {
    if (next.size() >= kReceiveHistoryLength) break;
    next.push_back(entry);
  }
  return next;
}

QStringList encodeReceiveHistory(const ReceiveHistory& history) {
  QStringList stored;
  stored.reserve(static_cast<qsizetype>(history.size()));
  for (const auto& entry : history) stored.append(QString::fromStdString(dumpJson(toJson(entry))));
  return stored;
}

ReceiveHistory decodeReceiveHistory(const QStringList& stored) {
  ReceiveHistory history;
  for (qsizetype i = 0; i < stored.size(); ++i) {
    try {
      history.push_back(deserialize<ReceiveHistoryEntry>(stored[i].toStdString()));
    } catch (const DecodeError& error) {
      // The error names the key that failed, never the value (a message's text).
      Logger(logger_names::persistenceService)
          .warning(QStringLiteral("Skipping stored history entry %1, which cannot be read").arg(i),
                   QString::fromUtf8(error.what()));
    }
  }
  return history;
}

QStringList PersistenceReceiveHistoryStore::getReceiveHistory() const {
  return persistence_.getReceiveHistory();
}

QCoro::Task<void> PersistenceReceiveHistoryStore::setReceiveHistory(QStringList history) {
  return persistence_.setReceiveHistory(std::move(history));
}

bool PersistenceReceiveHistoryStore::isSaveToHistory() const {
  return persistence_.isSaveToHistory();
}

std::unique_ptr<ReceiveHistoryService> makeReceiveHistoryService(PersistenceService& persistence) {
  return std::make_unique<ReceiveHistoryService>(
      std::make_shared<PersistenceReceiveHistoryStore>(persistence));
}

ReceiveHistoryService::ReceiveHistoryService(std::shared_ptr<ReceiveHistoryStore> store,
                                             QObject* parent)
    : Service<ReceiveHistory>(decodeReceiveHistory(store->getReceiveHistory()), parent),
      store_(std::move(store)) {}

QCoro::Task<> ReceiveHistoryService::dispatchAsync(AddHistoryEntryAction action) {
  QPointer<ReceiveHistoryService> self(this);
  auto store = store_;
  const auto turn = co_await turns_.take();
  if (!self || !store->isSaveToHistory()) co_return;
  ReceiveHistory next = action.reduce(state());
  // Made apart from the co_await: GCC 12 may destroy a temporary inside one twice.
  auto write = store->setReceiveHistory(encodeReceiveHistory(next));
  co_await std::move(write);
  if (self) setState(std::move(next));
}

}  // namespace bryndle
