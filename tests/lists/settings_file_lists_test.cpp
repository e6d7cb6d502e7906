// The favourites and the history over the real settings store, across restarts.
#include <gtest/gtest.h>

#include "provider/favorites_service.h"
#include "provider/persistence_service.h"
#include "provider/persistence_test_support.h"
#include "provider/receive_history_service.h"
#include "support/await_task.h"

namespace bryndle {
namespace {

// Each test works on the settings file of the fixture's folder, through the services or by reading
// the file directly.
class SettingsFileListsTest : public test::SettingsFolderFixture {
 protected:
  // The stored list of the member, as the file holds it.
  nlohmann::ordered_json stored(const char* key) {
    // The prefix is joined on here, so callers pass the bare key, such as "sk_favorites". The
    // value is returned as a copy and does not follow later writes.
    return readJson(locations.normalFile())[std::string(kSettingsKeyPrefix) + key];
  }
};

TEST_F(SettingsFileListsTest, FavouritesAndHistorySurviveARestart) {
  const FavoriteDevice laptop = FavoriteDevice::fromValues(
      QStringLiteral("fp-laptop"), QStringLiteral("192.168.1.20"), 53317, QStringLiteral("Laptop"));
  {
    // The inner block stands for the first run: both services are destroyed before the persistence
    // they were made from, and all three are gone before the file is read below.
    auto persistence = open();
    const auto favorites = makeFavoritesService(*persistence);
    const auto history = makeReceiveHistoryService(*persistence);
    EXPECT_TRUE(favorites->state().empty());
    test::runTask(favorites->dispatchAsync(AddFavoriteAction{laptop}));
    test::runTask(history->dispatchAsync(AddHistoryEntryAction{
        .id = QStringLiteral("m1"),
        .fileName = QStringLiteral("see you at 8"),
        .fileType = FileType::text,
        .isMessage = true,
        .fileSize = 12,
        .senderAlias = QStringLiteral("Phone"),
        .timestamp = QDateTime(QDate(2025, 1, 2), QTime(14, 4), Qt::UTC),
    }));
  }
  // Looking at the file between the two runs tells a failure to write from a failure to load.
  const auto favorites = stored("sk_favorites");
  ASSERT_TRUE(favorites.is_array());
  ASSERT_EQ(favorites.size(), 1u);
  EXPECT_TRUE(favorites[0].is_string()) << "each favourite is stored as a JSON text";

  // Nothing of the first run is alive here, so whatever the new services hold came from the stored
  // settings.
  auto persistence = open();
  const auto restartedFavorites = makeFavoritesService(*persistence);
  const auto restartedHistory = makeReceiveHistoryService(*persistence);
  ASSERT_EQ(restartedFavorites->state().size(), 1u);
  EXPECT_EQ(restartedFavorites->state()[0], laptop);
  ASSERT_EQ(restartedHistory->state().size(), 1u);
  EXPECT_TRUE(restartedHistory->state()[0].isMessage);
  EXPECT_EQ(restartedHistory->state()[0].fileName, QStringLiteral("see you at 8"));
}

TEST_F(SettingsFileListsTest, HistorySwitchedOffInTheFileAddsNothing) {
  const ReceiveHistoryEntry kept{.id = QStringLiteral("f1"),
                                 .fileName = QStringLiteral("a.pdf"),
                                 .fileType = FileType::pdf,
                                 .path = QStringLiteral("/tmp/a.pdf"),
                                 .fileSize = 3,
                                 .senderAlias = QStringLiteral("Phone"),
                                 .timestamp = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)};
  // The file has to be written before open(), so that the switch and the list are there when the
  // services load. The second list element is valid JSON but has a number as id and lacks the
  // other fields.
  writeFile(locations.normalFile(),
            settings({{"sk_save_to_history", false},
                      {"sk_receive_history",
                       nlohmann::ordered_json::array({dumpJson(toJson(kept)), "{\"id\":1}"})}}));
  auto persistence = open();
  auto history = makeReceiveHistoryService(*persistence);
  ASSERT_EQ(history->state().size(), 1u) << "the damaged second entry is skipped";
  test::runTask(history->dispatchAsync(AddHistoryEntryAction{
      .id = QStringLiteral("f2"),
      .fileName = QStringLiteral("b.pdf"),
      .senderAlias = QStringLiteral("Phone"),
      .timestamp = QDateTime::currentDateTimeUtc(),
  }));
  EXPECT_EQ(history->state().size(), 1u);
  // Writing the loaded state back would leave 1 text, as the damaged one is not part of it.
  // Writing it with the new entry would give 2 again, which is why the state is checked as well.
  EXPECT_EQ(stored("sk_receive_history").size(), 2u) << "the stored list is left as it was";
}

}  // namespace
}  // namespace bryndle
