/*
 * Checks the list of favourite devices against a fake store whose contents the tests can read and
 * set. A test starts a service, sends it actions, waits for their tasks and then compares the
 * service's state with the strings in stored_. A second service started over the same stored_
 * stands for a restart, so what it reports must have come through the store. Log lines reach a
 * global list through a sink that SetUp installs and TearDown takes away.
 */
#include "provider/favorites_service.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <stdexcept>

#include "common/util/logger.h"
#include "core/record_json.h"
#include "fake_list_store.h"
#include "support/await_task.h"
#include "support/event_loop.h"

namespace bryndle {
namespace {

QStringList gPrinted;
void capture(const QString& text) { gPrinted << text; }

FavoriteDevice favorite(const char* fingerprint, const char* alias) {
  return FavoriteDevice::fromValues(QString::fromLatin1(fingerprint), QStringLiteral("192.168.1.7"),
                                    53317, QString::fromLatin1(alias));
}

class FavoritesServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gPrinted.clear();
    setLogSink(&capture);
  }
  void TearDown() override { setLogSink(nullptr); }

  // A service as a new start of the program would make it from what is stored.
  std::unique_ptr<FavoritesService> start() {
    // The new store shares stored_ with the ones before it, so entries, write count and failure
    // switches carry over from one service to the next.
    return std::make_unique<FavoritesService>(std::make_shared<test::FakeListStore>(stored_));
  }

  // Returns once the task has ended, so state and store can be compared on the next line. A failed
  // write comes out of this call as an exception.
  template <class Action>
  void run(FavoritesService& service, Action action) {
    test::runTask(service.dispatchAsync(std::move(action)));
  }

  std::shared_ptr<test::StoredLists> stored_ = std::make_shared<test::StoredLists>();
};

TEST_F(FavoritesServiceTest, NewFavouriteHasATimeBasedIdAndNoChosenAlias) {
  const FavoriteDevice device = favorite("fp", "Laptop");
  // A UUID as text has 32 hex digits and 4 hyphens. Its version digit follows two groups and two
  // hyphens, 8 + 1 + 4 + 1 = 14, hence index 14 below.
  EXPECT_EQ(device.id.size(), 36);
  EXPECT_EQ(device.id[14], u'1') << "version 1";
  EXPECT_FALSE(device.customAlias);
  EXPECT_NE(device.id, favorite("fp", "Laptop").id);
}

TEST_F(FavoritesServiceTest, FavouritesSurviveARestartInTheOrderOfAddition) {
  {
    auto service = start();
    run(*service, AddFavoriteAction{favorite("a", "Alpha")});
    FavoriteDevice chosen = favorite("b", "Beta");
    chosen.customAlias = true;
    run(*service, AddFavoriteAction{chosen});
  }
  ASSERT_EQ(stored_->favorites.size(), 2);
  const auto first = parseJson(stored_->favorites[0].toStdString());
  EXPECT_EQ(first["alias"], "Alpha");
  EXPECT_EQ(first["port"], 53317);
  // Sorted by name, "alias" would come first, so this holds the stored fields to their written
  // order.
  EXPECT_EQ(first.begin().key(), "id");

  auto restarted = start();
  ASSERT_EQ(restarted->state().size(), 2u);
  EXPECT_EQ(restarted->state()[0].alias, QStringLiteral("Alpha"));
  EXPECT_TRUE(restarted->state()[1].customAlias);
}

TEST_F(FavoritesServiceTest, SameDeviceTwiceIsKeptTwiceAndRemovalTakesTheFirst) {
  auto service = start();
  const FavoriteDevice older = favorite("same", "Older");
  const FavoriteDevice newer = favorite("same", "Newer");
  run(*service, AddFavoriteAction{older});
  run(*service, AddFavoriteAction{newer});
  run(*service, RemoveFavoriteAction{QStringLiteral("same")});
  ASSERT_EQ(service->state().size(), 1u);
  // Both entries share a fingerprint, so the alias tells which one was removed.
  EXPECT_EQ(service->state()[0], newer);

  const int writes = stored_->writes;
  run(*service, RemoveFavoriteAction{QStringLiteral("unknown")});
  EXPECT_EQ(stored_->writes, writes);
  EXPECT_EQ(service->state().size(), 1u);
}

TEST_F(FavoritesServiceTest, UpdateReplacesInPlaceAndAnUnknownIdWritesNothing) {
  auto service = start();
  const FavoriteDevice a = favorite("a", "A");
  const FavoriteDevice b = favorite("b", "B");
  run(*service, AddFavoriteAction{a});
  run(*service, AddFavoriteAction{b});
  // The change finds its entry through the copy of a, which keeps place 0 while b stays at 1.
  run(*service, UpdateFavoriteAction{a.copyWith({.alias = QStringLiteral("Renamed")})});
  ASSERT_EQ(service->state().size(), 2u);
  EXPECT_EQ(service->state()[0].alias, QStringLiteral("Renamed"));
  EXPECT_EQ(service->state()[1], b);

  // Removal by fingerprint still finds the renamed entry. After it, a is an entry the service no
  // longer knows.
  run(*service, RemoveFavoriteAction{QStringLiteral("a")});
  const int writes = stored_->writes;
  int changes = 0;
  QObject watcher;
  service->watch(&watcher, [&changes](const Favorites&) { ++changes; });
  run(*service, UpdateFavoriteAction{a});
  EXPECT_EQ(stored_->writes, writes);
  // Zero also means that registering the watcher does not itself call it.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(service->state(), (Favorites{b}));
}

TEST_F(FavoritesServiceTest, AFailedWriteKeepsTheStateAndReachesTheCaller) {
  auto service = start();
  run(*service, AddFavoriteAction{favorite("a", "A")});
  const Favorites before = service->state();
  const QStringList storedBefore = stored_->favorites;
  stored_->failWrites = true;
  // State and stored list must both stay as they were, or a restart would show something other
  // than the running service.
  EXPECT_THROW(run(*service, AddFavoriteAction{favorite("b", "B")}), std::runtime_error);
  EXPECT_THROW(run(*service, RemoveFavoriteAction{QStringLiteral("a")}), std::runtime_error);
  EXPECT_EQ(service->state(), before);
  EXPECT_EQ(stored_->favorites, storedBefore);

  stored_->failWrites = false;
  run(*service, AddFavoriteAction{favorite("c", "C")});
  // The two are a and c: the failed addition of b is not made up for later.
  EXPECT_EQ(service->state().size(), 2u) << "a failed write does not block later ones";
}

TEST_F(FavoritesServiceTest, ChangesThatOverlapTheirWritesAreAllKept) {
  stored_->slowWrites = true;
  auto service = start();
  auto first = service->dispatchAsync(AddFavoriteAction{favorite("a", "A")});
  // Dispatched before the first task is awaited. If both built their list from the same empty
  // state, the later write would drop the other's entry.
  auto second = service->dispatchAsync(AddFavoriteAction{favorite("b", "B")});
  test::runTask(std::move(first));
  test::runTask(std::move(second));
  EXPECT_EQ(service->state().size(), 2u);
  EXPECT_EQ(start()->state().size(), 2u);
}

TEST_F(FavoritesServiceTest, StoredEntriesAreReadLenientlyAndDamagedOnesSkipped) {
  stored_->favorites = {
      QStringLiteral(R"({"id":"1","fingerprint":"f1","ip":"10.0.0.2","port":53317,"alias":"Old"})"),
      QStringLiteral(R"({"id":"2","fingerprint":"f2","ip":"10.0.0.3","alias":"No port"})"),
      QStringLiteral("not json"),
      QStringLiteral(R"({"id":"3","fingerprint":"f3","ip":"10.0.0.4","port":"80","alias":"Kept",)"
                     R"("customAlias":true})"),
  };
  auto service = start();
  ASSERT_EQ(service->state().size(), 2u);
  EXPECT_EQ(service->state()[0].alias, QStringLiteral("Old"));
  EXPECT_FALSE(service->state()[0].customAlias) << "no customAlias reads as false";
  // A port stored as the string "80" is still read as the number 80.
  EXPECT_EQ(service->state()[1].port, 80);
  EXPECT_TRUE(service->state()[1].customAlias);
  // One warning is for the entry without a port, the other for the text that is not JSON.
  EXPECT_EQ(gPrinted.filter(QStringLiteral("Skipping stored favourite")).size(), 2);
  EXPECT_FALSE(gPrinted.join(u'\n').contains(QStringLiteral("No port")))
      << "the warning does not repeat the stored value";

  stored_->favorites.clear();
  EXPECT_TRUE(start()->state().empty());
}

TEST_F(FavoritesServiceTest, FindsTheFirstFavouriteOfADevice) {
  const Favorites favorites{favorite("x", "First"), favorite("x", "Second")};
  Device device;
  // The fingerprint is the one field set here, so the match cannot depend on address or alias.
  device.fingerprint = QStringLiteral("x");
  ASSERT_TRUE(findDevice(favorites, device).has_value());
  EXPECT_EQ(findDevice(favorites, device)->alias, QStringLiteral("First"));
  device.fingerprint = QStringLiteral("y");
  EXPECT_FALSE(findDevice(favorites, device).has_value());
}

}  // namespace
}  // namespace bryndle
