#include "core/ordered_map.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <random>
#include <utility>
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

// A key that counts its copies, with a hash of choice: spread out, or with few values so that
// keys share a hash.
template <std::size_t kHashes>
struct CountedKey {
  static inline int copies = 0;
  int id = 0;
  CountedKey() = default;
  explicit CountedKey(int i) : id(i) {}
  CountedKey(const CountedKey& other) : id(other.id) { ++copies; }
  CountedKey& operator=(const CountedKey& other) {
    id = other.id;
    ++copies;
    return *this;
  }
  CountedKey(CountedKey&&) noexcept = default;
  CountedKey& operator=(CountedKey&&) noexcept = default;
  bool operator==(const CountedKey& other) const { return id == other.id; }
};
using SpreadKey = CountedKey<0>;
using CrowdedKey = CountedKey<5>;  // five hashes for all keys

}  // namespace
}  // namespace bryndle

template <std::size_t kHashes>
struct std::hash<bryndle::CountedKey<kHashes>> {
  std::size_t operator()(const bryndle::CountedKey<kHashes>& key) const noexcept {
    const auto id = static_cast<std::size_t>(key.id);
    return kHashes == 0 ? id * 0x9E3779B97F4A7C15ull : (id % kHashes) * 0x9E3779B97F4A7C15ull;
  }
};

namespace bryndle {
namespace {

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
  // The replaced entry at most: the other entries of its block are shared, not copied.
  EXPECT_LE(smallCopies, 1);
  EXPECT_LE(largeCopies, 1);
  // A copy that nobody changes copies no entry at all.
  Counted::copies = 0;
  const OrderedMap<QString, Counted> copy = large;
  EXPECT_EQ(Counted::copies, 0);
  EXPECT_TRUE(copy.sharesEntriesWith(large));
  EXPECT_TRUE(copy == large);
}

// What registering one more device does to a state of 10 and of 100,000: copy the state, add
// a key. Neither the keys nor the values copied grow with the map (a block at most).
TEST(OrderedMapTest, ANewKeyInACopyCopiesAsMuchForTenAsForAHundredThousandEntries) {
  auto copiesOfOneInsert = [](int size) {
    OrderedMap<SpreadKey, Counted> state;
    for (int i = 0; i < size; ++i) state.insertOrAssign(SpreadKey(i), Counted(i));
    SpreadKey::copies = 0;
    Counted::copies = 0;
    OrderedMap<SpreadKey, Counted> next = state;
    next.insertOrAssign(SpreadKey(-1), Counted(-1));
    EXPECT_EQ(state.size(), static_cast<std::size_t>(size));
    EXPECT_FALSE(state.contains(SpreadKey(-1)));
    EXPECT_EQ(next.size(), static_cast<std::size_t>(size) + 1);
    return SpreadKey::copies + Counted::copies;
  };
  const int small = copiesOfOneInsert(10);
  const int large = copiesOfOneInsert(100'000);
  constexpr int kBlock = static_cast<int>(OrderedMap<SpreadKey, Counted>::kBlockSize);
  EXPECT_LE(small, 2 * kBlock + 1);
  EXPECT_LE(large, 2 * kBlock + 1);
  // 10,000 times the entries, less than four times the copies (the last block is fuller).
  EXPECT_LT(large, 4 * small) << "small " << small << ", large " << large;
}

// The pattern of a bounded list: drop the oldest, add a new one. It keeps the order, and the
// copies per step stay within two blocks (the erased entry's and the last) on average, rebuilds
// included, where rebuilding on every erase would copy the whole thousand.
TEST(OrderedMapTest, DroppingTheOldestAndAddingANewOneStaysCheap) {
  constexpr int kBound = 1'000;
  constexpr int kSteps = 10'000;
  OrderedMap<SpreadKey, Counted> map;
  for (int i = 0; i < kBound; ++i) map.insertOrAssign(SpreadKey(i), Counted(i));
  OrderedMap<SpreadKey, Counted> watcher;  // a copy kept by somebody, as a screen does
  SpreadKey::copies = 0;
  Counted::copies = 0;
  for (int step = 0; step < kSteps; ++step) {
    watcher = map;
    ASSERT_EQ(map.first()->first.id, step);
    ASSERT_TRUE(map.erase(SpreadKey(step)));
    map.insertOrAssign(SpreadKey(kBound + step), Counted(kBound + step));
  }
  ASSERT_EQ(map.size(), static_cast<std::size_t>(kBound));
  int expected = kSteps;
  for (const auto& [key, value] : map) {
    EXPECT_EQ(key.id, expected);
    EXPECT_EQ(value.value, expected);
    ++expected;
  }
  EXPECT_EQ(expected, kSteps + kBound);
  const int perStep = (SpreadKey::copies + Counted::copies) / kSteps;
  EXPECT_LE(perStep, static_cast<int>(4 * OrderedMap<SpreadKey, Counted>::kBlockSize));
}

// Random changes across several levels of the tree, checked against a plain list, with copies
// taken on the way that must stay as they were; keys of few hashes share leaves of the trie.
template <class Key>
void checkAgainstAList(unsigned seed) {
  using Map = OrderedMap<Key, Counted>;
  using List = std::vector<std::pair<int, int>>;
  auto same = [](const Map& map, const List& list) {
    if (map.size() != list.size()) return false;
    std::size_t i = 0;
    for (const auto& [key, value] : map) {
      if (i >= list.size() || key.id != list[i].first || value.value != list[i].second)
        return false;
      const Counted* found = map.find(key);
      if (!found || found->value != list[i].second) return false;
      ++i;
    }
    return i == list.size();
  };
  std::mt19937 random(seed);
  Map map;
  List list;
  std::vector<std::pair<Map, List>> snapshots;
  constexpr int kSteps = 6'000;
  for (int step = 0; step < kSteps; ++step) {
    const int key = static_cast<int>(random() % 3'000);
    const int value = static_cast<int>(random() % 1'000);
    auto at =
        std::find_if(list.begin(), list.end(), [key](const auto& e) { return e.first == key; });
    const unsigned what = random() % 10;
    if (what < 6) {
      map.insertOrAssign(Key(key), Counted(value));
      if (at == list.end()) {
        list.emplace_back(key, value);
      } else {
        at->second = value;
      }
    } else if (what < 9) {
      ASSERT_EQ(map.erase(Key(key)), at != list.end()) << step;
      if (at != list.end()) list.erase(at);
    } else if (Counted* found = map.find(Key(key))) {
      found->value = value;
      at->second = value;
    }
    ASSERT_EQ(map.contains(Key(key)), std::any_of(list.begin(), list.end(),
                                                  [key](const auto& e) { return e.first == key; }))
        << step;
    if (step % 500 == 0) snapshots.emplace_back(map, list);
  }
  EXPECT_TRUE(same(map, list));
  for (const auto& [snapshot, itsList] : snapshots) {
    EXPECT_TRUE(same(snapshot, itsList));
    // Every entry that differs from the snapshot is among those visited.
    std::vector<int> visited;
    map.forEachEntryChangedSince(snapshot,
                                 [&](const auto& entry) { visited.push_back(entry.first.id); });
    for (const auto& [key, value] : list) {
      const Counted* before = snapshot.find(Key(key));
      if (before && before->value == value) continue;
      EXPECT_NE(std::find(visited.begin(), visited.end(), key), visited.end()) << key;
    }
  }
}

TEST(OrderedMapTest, RandomChangesMatchAPlainList) {
  checkAgainstAList<SpreadKey>(7);
  checkAgainstAList<CrowdedKey>(11);
}

TEST(OrderedMapTest, ChangesToACopyLeaveTheOriginalAsItWas) {
  struct Case {
    const char* name;
    std::function<void(OrderedMap<QString, Counted>&)> change;
  };
  const Case cases[] = {
      {"replace", [](auto& map) { map.insertOrAssign(QStringLiteral("70"), Counted(-70)); }},
      {"change in place", [](auto& map) { map.find(QStringLiteral("1"))->value = -1; }},
      {"change each",
       [](auto& map) { map.changeEach([](Counted& c) { c.value = -c.value - 1; }); }},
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

TEST(OrderedMapTest, ChangeEachVisitsEveryEntryOnceInOrderAcrossHoles) {
  auto map = mapOf(200);
  ASSERT_TRUE(map.erase(QStringLiteral("0")));   // the head moves on
  ASSERT_TRUE(map.erase(QStringLiteral("64")));  // a hole at a block's start
  std::vector<int> seen;
  map.changeEach([&seen](Counted& c) {
    seen.push_back(c.value);
    c.value += 1000;
  });
  ASSERT_EQ(seen.size(), 198u);
  EXPECT_EQ(seen.front(), 1);
  EXPECT_EQ(seen[63], 65);
  EXPECT_EQ(seen.back(), 199);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(map.find(QStringLiteral("199"))->value, 1199);
  EXPECT_EQ(map.find(QStringLiteral("1"))->value, 1001);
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

// What a watcher of a large map is shown of one change: the changed or appended entry alone,
// whatever the map's size; nothing for an erased entry (the rest of its block is unchanged) or
// for a copy.
TEST(OrderedMapTest, EntriesChangedSinceACopyAreFoundWithoutWalkingTheRest) {
  struct Case {
    const char* name;
    std::function<void(OrderedMap<QString, Counted>&)> change;
    std::size_t atMost;     // entries visited
    const char* mustVisit;  // a key that has to be among them, if any
  };
  const Case cases[] = {
      {"nothing", [](auto&) {}, 0, nullptr},
      {"replace one", [](auto& map) { map.insertOrAssign(QStringLiteral("12345"), Counted(-1)); },
       1, "12345"},
      {"change in place", [](auto& map) { map.find(QStringLiteral("7"))->value = -7; }, 1, "7"},
      {"append", [](auto& map) { map.insertOrAssign(QStringLiteral("new"), Counted(1)); }, 1,
       "new"},
      {"erase", [](auto& map) { map.erase(QStringLiteral("3")); }, 0, nullptr},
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
