#include "core/ordered_map.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

#include "model/send_session_state.h"

namespace bryndle {
namespace {

// A value that counts how often it is copied.
struct Counted {
  static inline int copies = 0;
  int value = 0;
  Counted() = default;
  explicit Counted(int v) : value(v) {}
  Counted(const Counted& other) : value(other.value) { ++copies; }
  Counted& operator=(const Counted& other) {
    value = other.value;
    ++copies;
    return *this;
  }
  Counted(Counted&&) noexcept = default;
  Counted& operator=(Counted&&) noexcept = default;
  bool operator==(const Counted& other) const { return value == other.value; }
};

OrderedMap<QString, Counted> mapOf(int size) {
  OrderedMap<QString, Counted> map;
  for (int i = 0; i < size; ++i) map.insertOrAssign(QString::number(i), Counted(i));
  return map;
}

// What a state update does to one file: copy the whole state, replace one entry.
int copiesOfOneUpdate(const OrderedMap<QString, Counted>& state, int key) {
  Counted::copies = 0;
  OrderedMap<QString, Counted> next = state;
  next.insertOrAssign(QString::number(key), Counted(-1));
  const int copies = Counted::copies;
  EXPECT_EQ(state.find(QString::number(key))->value, key) << "the copy changed the original";
  EXPECT_EQ(next.find(QString::number(key))->value, -1);
  return copies;
}

TEST(OrderedMapTest, OneUpdateCopiesAsMuchForTenAsForTwentyThousandEntries) {
  const auto small = mapOf(10);
  const auto large = mapOf(20'000);
  const int smallCopies = copiesOfOneUpdate(small, 7);
  const int largeCopies = copiesOfOneUpdate(large, 12'345);
  EXPECT_LE(smallCopies, static_cast<int>(OrderedMap<QString, Counted>::kBlockSize));
  EXPECT_LE(largeCopies, static_cast<int>(OrderedMap<QString, Counted>::kBlockSize));
  // A copy that nobody changes copies no entry at all.
  Counted::copies = 0;
  const OrderedMap<QString, Counted> copy = large;
  EXPECT_EQ(Counted::copies, 0);
  EXPECT_TRUE(copy.sharesEntriesWith(large));
  EXPECT_TRUE(copy == large);
}

TEST(OrderedMapTest, ChangesToACopyLeaveTheOriginalAsItWas) {
  struct Case {
    const char* name;
    std::function<void(OrderedMap<QString, Counted>&)> change;
  };
  const Case cases[] = {
      {"replace", [](auto& map) { map.insertOrAssign(QStringLiteral("70"), Counted(-70)); }},
      {"change in place", [](auto& map) { map.find(QStringLiteral("1"))->value = -1; }},
      {"append", [](auto& map) { map.insertOrAssign(QStringLiteral("new"), Counted(1000)); }},
      {"erase", [](auto& map) { map.erase(QStringLiteral("64")); }},
      {"clear", [](auto& map) { map.clear(); }},
  };
  for (const Case& c : cases) {
    const auto original = mapOf(130);
    auto copy = original;
    c.change(copy);
    ASSERT_EQ(original.size(), 130u) << c.name;
    int i = 0;
    for (const auto& [key, value] : original) {
      EXPECT_EQ(key, QString::number(i)) << c.name;
      EXPECT_EQ(value.value, i) << c.name;
      ++i;
    }
    EXPECT_FALSE(copy == original) << c.name;
  }
}

TEST(OrderedMapTest, KeepsInsertionOrderAcrossBlocksAndAfterErase) {
  auto map = mapOf(200);
  map.insertOrAssign(QStringLiteral("3"), Counted(-3));  // keeps its place
  ASSERT_TRUE(map.erase(QStringLiteral("100")));
  EXPECT_FALSE(map.erase(QStringLiteral("100")));
  ASSERT_EQ(map.size(), 199u);
  std::vector<QString> keys = map.keys();
  EXPECT_EQ(keys[3], QStringLiteral("3"));
  EXPECT_EQ(map.find(QStringLiteral("3"))->value, -3);
  EXPECT_EQ(keys[100], QStringLiteral("101"));
  EXPECT_EQ(keys.back(), QStringLiteral("199"));
  EXPECT_EQ(map.find(QStringLiteral("199"))->value, 199);
  EXPECT_FALSE(map.contains(QStringLiteral("100")));
  // Equal to the same entries in another order.
  OrderedMap<QString, Counted> reversed;
  for (auto it = keys.rbegin(); it != keys.rend(); ++it)
    reversed.insertOrAssign(*it, *map.find(*it));
  EXPECT_TRUE(reversed == map);
}

// What a watcher of a large map is shown of one change: the changed entry with its block,
// whatever the map's size; appended entries; everything after a rebuild; nothing for a copy.
TEST(OrderedMapTest, EntriesChangedSinceACopyAreFoundWithoutWalkingTheRest) {
  struct Case {
    const char* name;
    std::function<void(OrderedMap<QString, Counted>&)> change;
    std::size_t atMost;     // entries visited
    const char* mustVisit;  // a key that has to be among them, if any
  };
  constexpr std::size_t kBlock = OrderedMap<QString, Counted>::kBlockSize;
  const Case cases[] = {
      {"nothing", [](auto&) {}, 0, nullptr},
      {"replace one", [](auto& map) { map.insertOrAssign(QStringLiteral("12345"), Counted(-1)); },
       kBlock, "12345"},
      {"change in place", [](auto& map) { map.find(QStringLiteral("7"))->value = -7; }, kBlock,
       "7"},
      {"append", [](auto& map) { map.insertOrAssign(QStringLiteral("new"), Counted(1)); }, kBlock,
       "new"},
      {"erase", [](auto& map) { map.erase(QStringLiteral("3")); }, 20'000, "19999"},
  };
  const auto before = mapOf(20'000);
  for (const Case& c : cases) {
    auto after = before;
    c.change(after);
    std::vector<QString> visited;
    after.forEachEntryChangedSince(before,
                                   [&](const auto& entry) { visited.push_back(entry.first); });
    EXPECT_LE(visited.size(), c.atMost) << c.name;
    if (c.mustVisit) {
      EXPECT_NE(std::find(visited.begin(), visited.end(), QString::fromLatin1(c.mustVisit)),
                visited.end())
          << c.name;
    }
  }
  // Against an empty map everything is new.
  std::size_t all = 0;
  before.forEachEntryChangedSince({}, [&](const auto&) { ++all; });
  EXPECT_EQ(all, 20'000u);
}

// The send service's update of one file's status, on sessions of two sizes: the files it
// copies do not grow with the session.
TEST(OrderedMapTest, AFileStatusUpdateOfASessionSharesEveryOtherFile) {
  for (const int size : {10, 20'000}) {
    SendSessionState session;
    for (int i = 0; i < size; ++i) {
      SendingFile file;
      file.file.id = QString::number(i);
      session.files.insertOrAssign(file.file.id, file);
    }
    SendSessionState next = session;
    const QString id = QString::number(size / 2);
    next.files.insertOrAssign(id, next.files.find(id)->copyWith({.status = FileStatus::sending}));
    EXPECT_EQ(session.files.find(id)->status, FileStatus::queue);
    EXPECT_EQ(next.files.find(id)->status, FileStatus::sending);
    std::size_t shared = 0;
    auto original = session.files.begin();
    for (auto updated = next.files.begin(); updated != next.files.end(); ++updated, ++original) {
      if (&*updated == &*original) ++shared;
    }
    constexpr std::size_t kBlock = OrderedMap<QString, SendingFile>::kBlockSize;
    EXPECT_GE(shared + kBlock, static_cast<std::size_t>(size)) << size;
  }
}

}  // namespace
}  // namespace bryndle
