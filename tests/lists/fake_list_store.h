#pragma once

#include <QStringList>

#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "provider/favorites_service.h"
#include "provider/receive_history_service.h"

namespace bryndle::test {

// What a settings file would hold between two starts of the program.
struct StoredLists {
  QStringList favorites;
  QStringList receiveHistory;
  bool saveToHistory = true;
  int writes = 0;
  bool failWrites = false;
  // Each write waits a moment on the event loop first, as a real file write may.
  bool slowWrites = false;
};

// The settings store's favourites and history calls over StoredLists.
class FakeListStore : public FavoritesStore, public ReceiveHistoryStore {
 public:
  explicit FakeListStore(std::shared_ptr<StoredLists> stored) : stored_(std::move(stored)) {}

  QStringList getFavorites() const override { return stored_->favorites; }
  QCoro::Task<void> setFavorites(QStringList favorites) override {
    co_await write();
    stored_->favorites = std::move(favorites);
  }
  QStringList getReceiveHistory() const override { return stored_->receiveHistory; }
  QCoro::Task<void> setReceiveHistory(QStringList history) override {
    co_await write();
    stored_->receiveHistory = std::move(history);
  }
  bool isSaveToHistory() const override { return stored_->saveToHistory; }

 private:
  QCoro::Task<> write() {
    auto stored = stored_;
    if (stored->slowWrites) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (stored->failWrites) throw std::runtime_error("disk full");
    ++stored->writes;
  }

  std::shared_ptr<StoredLists> stored_;
};

// A favourites' service as a start of the program makes it when these favourites are stored.
inline std::unique_ptr<FavoritesService> favoritesServiceWith(const Favorites& favorites) {
  auto stored = std::make_shared<StoredLists>();
  stored->favorites = encodeFavorites(favorites);
  return std::make_unique<FavoritesService>(std::make_shared<FakeListStore>(std::move(stored)));
}

}  // namespace bryndle::test
