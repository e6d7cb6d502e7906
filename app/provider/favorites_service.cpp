/*
 * Keeps the favourite devices in memory and in the settings store in step. A dispatched action
 * becomes a function from the current list to the next one, which commit() runs when its turn
 * comes: the result is encoded, written and then published as the state. At start the path runs
 * the other way, from the stored texts through decodeFavorites() to the first state.
 */
#include "provider/favorites_service.h"

#include <QPointer>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "core/record_json.h"
#include "provider/persistence_service.h"

namespace bryndle {

std::optional<Favorites> AddFavoriteAction::reduce(const Favorites& state) const {
  Favorites next = state;
  next.push_back(favorite);
  return next;
}

std::optional<Favorites> UpdateFavoriteAction::reduce(const Favorites& state) const {
  for (std::size_t i = 0; i < state.size(); ++i) {
    if (state[i].id != favorite.id) continue;
    Favorites next = state;
    next[i] = favorite;
    return next;
  }
  // Nothing returned means no change: commit() then neither writes the file nor sets the state.
  return std::nullopt;
}

std::optional<Favorites> RemoveFavoriteAction::reduce(const Favorites& state) const {
  for (std::size_t i = 0; i < state.size(); ++i) {
    // Removal matches by fingerprint, whereas an update matches by id. Of two entries with the
    // same fingerprint, the later one stays.
    if (state[i].fingerprint != fingerprint) continue;
    Favorites next = state;
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(i));
    return next;
  }
  return std::nullopt;
}

QStringList encodeFavorites(const Favorites& favorites) {
  QStringList stored;
  stored.reserve(static_cast<qsizetype>(favorites.size()));
  for (const auto& favorite : favorites) {
    stored.append(QString::fromStdString(dumpJson(toJson(favorite))));
  }
  return stored;
}

Favorites decodeFavorites(const QStringList& stored) {
  Favorites favorites;
  for (qsizetype i = 0; i < stored.size(); ++i) {
    try {
      favorites.push_back(deserialize<FavoriteDevice>(stored[i].toStdString()));
    } catch (const DecodeError& error) {
      // The error names the key that failed, never the value.
      Logger(logger_names::persistenceService)
          .warning(QStringLiteral("Skipping stored favourite %1, which cannot be read").arg(i),
                   QString::fromUtf8(error.what()));
    }
  }
  return favorites;
}

QStringList PersistenceFavoritesStore::getFavorites() const { return persistence_.getFavorites(); }

QCoro::Task<void> PersistenceFavoritesStore::setFavorites(QStringList favorites) {
  return persistence_.setFavorites(std::move(favorites));
}

std::unique_ptr<FavoritesService> makeFavoritesService(PersistenceService& persistence) {
  return std::make_unique<FavoritesService>(
      std::make_shared<PersistenceFavoritesStore>(persistence));
}

// The base class reads the list through `store` before the pointer is moved into the member.
FavoritesService::FavoritesService(std::shared_ptr<FavoritesStore> store, QObject* parent)
    : Service<Favorites>(decodeFavorites(store->getFavorites()), parent),
      store_(std::move(store)) {}

QCoro::Task<> FavoritesService::commit(
    std::function<std::optional<Favorites>(const Favorites&)> next) {
  QPointer<FavoritesService> self(this);
  auto store = store_;
  // The turn is held until this coroutine ends, so changes run one after another. The list is read
  // after the wait: two additions made together both survive, as the second starts from the first
  // one's result.
  const auto turn = co_await turns_.take();
  if (!self) co_return;
  std::optional<Favorites> changed = next(state());
  if (!changed) co_return;
  // Made apart from the co_await: GCC 12 may destroy a temporary inside one twice.
  auto write = store->setFavorites(encodeFavorites(*changed));
  co_await std::move(write);
  // The service may be destroyed during the write; the file then has the change and there is no
  // state left to set.
  if (self) setState(std::move(*changed));
}

}  // namespace bryndle
