#include "provider/receive_history_service.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include "common/model/device.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/text_bounds.h"
#include "core/record_json.h"
#include "provider/persistence_service.h"

namespace bryndle {

namespace {
QString excerptOf(const QString& message) {
  const QString excerpt = cutText(message, kMessageExcerptLength);
  return excerpt.size() == message.size() ? excerpt : excerpt + QChar(0x2026);
}

ReceiveHistoryEntry entryOf(const AddHistoryEntryAction& action) {
  return ReceiveHistoryEntry{
      .id = action.id,
      .fileName = action.isMessage ? excerptOf(action.fileName) : action.fileName,
      .fileType = action.fileType,
      .path = action.path,
      .savedToGallery = action.savedToGallery,
      .isMessage = action.isMessage,
      .fileSize = action.fileSize,
      .senderAlias = cutText(action.senderAlias, kMaxPeerAliasLength),
      .timestamp = action.timestamp.toUTC(),
  };
}
}  // namespace

ReceiveHistory reduceAll(const std::vector<AddHistoryEntryAction>& actions,
                         const ReceiveHistory& state) {
  ReceiveHistory next;
  next.reserve(kReceiveHistoryLength);
  for (auto action = actions.rbegin();
       action != actions.rend() && next.size() < kReceiveHistoryLength; ++action) {
    next.push_back(entryOf(*action));
  }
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
                                             QObject* parent,
                                             std::chrono::milliseconds minWriteInterval)
    : Service<ReceiveHistory>(decodeReceiveHistory(store->getReceiveHistory()), parent),
      store_(std::move(store)),
      minWriteInterval_(minWriteInterval) {}

ReceiveHistoryService::~ReceiveHistoryService() {
  // Additions still waiting for their turn name files that were saved: they are written now,
  // as the program ends, instead of being lost with the service.
  const std::shared_ptr<Batch> batch = std::exchange(pending_, nullptr);
  if (!batch) return;
  if (store_->isSaveToHistory()) {
    const ReceiveHistory next = reduceAll(batch->actions, state());
    // The settings store writes at once; the task holds the store for one that takes longer.
    [](std::shared_ptr<ReceiveHistoryStore> store, QStringList entries) -> QCoro::Task<> {
      co_await store->setReceiveHistory(std::move(entries));
    }(store_, encodeReceiveHistory(next));
  }
  batch->written.resolve(true);
}

QCoro::Task<> ReceiveHistoryService::dispatchAsync(AddHistoryEntryAction action) {
  if (!pending_) {
    pending_ = std::make_shared<Batch>();
    const qint64 sinceWrite =
        sinceLastWrite_.isValid() ? sinceLastWrite_.elapsed() : minWriteInterval_.count();
    const qint64 delay = std::max<qint64>(0, minWriteInterval_.count() - sinceWrite);
    QTimer::singleShot(std::chrono::milliseconds(delay), this, [this] { writePending(); });
  }
  const std::shared_ptr<Batch> batch = pending_;
  batch->actions.push_back(std::move(action));
  co_await batch->written.wait();
  if (batch->error) std::rethrow_exception(batch->error);
}

QCoro::Task<void> ReceiveHistoryService::writePending() {
  QPointer<ReceiveHistoryService> self(this);
  auto store = store_;
  const std::shared_ptr<Batch> batch = std::exchange(pending_, nullptr);
  if (!batch) co_return;
  const auto turn = co_await turns_.take();
  if (!self) {
    batch->error = std::make_exception_ptr(std::runtime_error("The history has stopped"));
    batch->written.resolve(true);
    co_return;
  }
  if (store->isSaveToHistory()) {
    ReceiveHistory next = reduceAll(batch->actions, state());
    try {
      // Made apart from the co_await: GCC 12 may destroy a temporary inside one twice.
      auto write = store->setReceiveHistory(encodeReceiveHistory(next));
      co_await std::move(write);
    } catch (...) {
      batch->error = std::current_exception();
    }
    if (self) {
      sinceLastWrite_.start();
      if (!batch->error) setState(std::move(next));
    }
  }
  batch->written.resolve(true);
}

}  // namespace bryndle
