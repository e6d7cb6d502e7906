#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/service.h"
#include "model/favorite_device.h"
#include "provider/store_write_turns.h"

namespace bryndle {

class PersistenceService;

using Favorites = std::vector<FavoriteDevice>;

// Where the favourites are kept: the settings file's list of JSON texts, one a favourite.
// A write that fails throws and leaves the stored list as it was.
class FavoritesStore {
 public:
  virtual ~FavoritesStore() = default;
  virtual QStringList getFavorites() const = 0;
  virtual QCoro::Task<void> setFavorites(QStringList favorites) = 0;
};

// The favourites of the settings store, which outlives the service.
class PersistenceFavoritesStore : public FavoritesStore {
 public:
  explicit PersistenceFavoritesStore(PersistenceService& persistence) : persistence_(persistence) {}
  QStringList getFavorites() const override;
  QCoro::Task<void> setFavorites(QStringList favorites) override;

 private:
  PersistenceService& persistence_;
};

// Appends the favourite; the same device may be kept twice.
struct AddFavoriteAction {
  FavoriteDevice favorite{};
  std::optional<Favorites> reduce(const Favorites& state) const;
};

// Puts the favourite in place of the first entry with its id; no change without one.
struct UpdateFavoriteAction {
  FavoriteDevice favorite{};
  std::optional<Favorites> reduce(const Favorites& state) const;
};

// Removes the first entry with the fingerprint; no change without one.
struct RemoveFavoriteAction {
  QString fingerprint{};
  std::optional<Favorites> reduce(const Favorites& state) const;
};

// The favourite devices in the order they were added. Every change is written to the
// settings file first and becomes the state only when the write succeeded; a failed write
// reaches the caller and changes nothing.
class FavoritesService : public Service<Favorites> {
 public:
  // Reads the stored list; an entry that cannot be read is left out with a warning (and
  // dropped from the file by the next change), so that one damaged entry does not cost the
  // user every other favourite.
  explicit FavoritesService(std::shared_ptr<FavoritesStore> store, QObject* parent = nullptr);

  using Service<Favorites>::dispatchAsync;
  QCoro::Task<> dispatchAsync(AddFavoriteAction action) { return change(std::move(action)); }
  QCoro::Task<> dispatchAsync(UpdateFavoriteAction action) { return change(std::move(action)); }
  QCoro::Task<> dispatchAsync(RemoveFavoriteAction action) { return change(std::move(action)); }

 private:
  template <class Action>
  QCoro::Task<> change(Action action);
  QCoro::Task<> commit(std::function<std::optional<Favorites>(const Favorites&)> next);

  std::shared_ptr<FavoritesStore> store_;
  StoreWriteTurns turns_;
};

template <class Action>
QCoro::Task<> FavoritesService::change(Action action) {
  return commit(
      [action = std::move(action)](const Favorites& state) { return action.reduce(state); });
}

// The service over the opened settings store, for the start-up wiring.
std::unique_ptr<FavoritesService> makeFavoritesService(PersistenceService& persistence);

// The stored form: one JSON text a favourite, in list order.
QStringList encodeFavorites(const Favorites& favorites);
// Entries that cannot be read are left out, each with a warning.
Favorites decodeFavorites(const QStringList& stored);

}  // namespace bryndle
