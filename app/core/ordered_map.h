#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bryndle {

// A map that keeps its entries in insertion order (replacing a value keeps its place) and
// compares equal to any map with the same keys and values in whatever order. Keys are
// indexed by hash, so maps of many thousand files stay fast.
//
// Copies share their entries: a session state holding 20,000 files is copied at the cost of
// a pointer, and replacing one value afterwards copies only the small block of entries that
// holds it (and the list of blocks), never the whole map. A copy that is changed stops
// sharing only what it changes, so the state it was copied from stays as it was.
template <class K, class V>
class OrderedMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;

  // Entries per block: replacing one value copies at most this many entries.
  static constexpr std::size_t kBlockSize = 64;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = OrderedMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const {
      return (*(*blocks_)[position_ / kBlockSize])[position_ % kBlockSize];
    }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      ++position_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++position_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.position_ == b.position_;
    }

   private:
    friend class OrderedMap;
    const_iterator(const std::vector<std::shared_ptr<std::vector<value_type>>>* blocks,
                   std::size_t position)
        : blocks_(blocks), position_(position) {}
    const std::vector<std::shared_ptr<std::vector<value_type>>>* blocks_ = nullptr;
    std::size_t position_ = 0;
  };

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> entries) {
    for (const auto& [key, value] : entries) insertOrAssign(key, value);
  }

  // Sets the value under key; a new key goes to the end, an existing one keeps its place.
  void insertOrAssign(K key, V value) {
    if (const std::size_t* position = positionOf(key)) {
      entryAt(*position).second = std::move(value);
      return;
    }
    Storage& storage = ownStorage();
    Index& index = ownIndex(storage);
    const std::size_t position = storage.size;
    if (position % kBlockSize == 0) {
      auto block = std::make_shared<std::vector<value_type>>();
      block->reserve(kBlockSize);
      storage.blocks.push_back(std::move(block));
    }
    index.emplace(key, position);
    ownBlock(storage, storage.blocks.size() - 1).emplace_back(std::move(key), std::move(value));
    ++storage.size;
  }

  bool erase(const K& key) {
    const std::size_t* position = positionOf(key);
    if (!position) return false;
    const std::size_t erased = *position;
    std::vector<value_type> rest;
    rest.reserve(size() - 1);
    for (std::size_t i = 0; i < size(); ++i) {
      if (i != erased) rest.push_back(at(i));
    }
    clear();
    for (auto& [restKey, restValue] : rest)
      insertOrAssign(std::move(restKey), std::move(restValue));
    return true;
  }

  bool contains(const K& key) const { return positionOf(key) != nullptr; }

  // nullptr when the key is not there.
  const V* find(const K& key) const {
    const std::size_t* position = positionOf(key);
    return position ? &at(*position).second : nullptr;
  }
  // The value to change in place; it stops sharing the block that holds it.
  V* find(const K& key) {
    const std::size_t* position = positionOf(key);
    return position ? &entryAt(*position).second : nullptr;
  }

  std::size_t size() const { return storage_ ? storage_->size : 0; }
  bool empty() const { return size() == 0; }
  void clear() { storage_.reset(); }
  const_iterator begin() const { return const_iterator(blocks(), 0); }
  const_iterator end() const { return const_iterator(blocks(), size()); }

  std::vector<K> keys() const {
    std::vector<K> result;
    result.reserve(size());
    for (const auto& entry : *this) result.push_back(entry.first);
    return result;
  }
  std::vector<V> values() const {
    std::vector<V> result;
    result.reserve(size());
    for (const auto& entry : *this) result.push_back(entry.second);
    return result;
  }

  // Whether the two share all their entries, as a copy that nobody changed does.
  bool sharesEntriesWith(const OrderedMap& other) const { return storage_ == other.storage_; }

  // Calls `visit(entry)` for every entry that may differ from `before`, typically an older
  // copy of this map: the blocks that both still share are skipped unseen, so the cost follows
  // what changed since, not the size of the map. Every entry of a block that changed (or that
  // `before` lacks) is visited, changed or not; the caller compares what it needs.
  template <class F>
  void forEachEntryChangedSince(const OrderedMap& before, F&& visit) const {
    if (storage_ == before.storage_ || !storage_) return;
    const auto& mine = storage_->blocks;
    const std::vector<std::shared_ptr<Block>>* theirs = before.blocks();
    for (std::size_t block = 0; block < mine.size(); ++block) {
      if (theirs && block < theirs->size() && (*theirs)[block] == mine[block]) continue;
      for (const value_type& entry : *mine[block]) visit(entry);
    }
  }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    if (a.storage_ == b.storage_) return true;
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&b](const value_type& entry) {
      const V* other = b.find(entry.first);
      return other != nullptr && *other == entry.second;
    });
  }

 private:
  using Block = std::vector<value_type>;
  using Index = std::unordered_map<K, std::size_t>;
  // Blocks and the index are shared between copies; a block is copied before it changes
  // unless this storage is its only owner, and so is the storage itself.
  struct Storage {
    std::vector<std::shared_ptr<Block>> blocks;
    std::shared_ptr<Index> index;
    std::size_t size = 0;
  };

  const std::vector<std::shared_ptr<Block>>* blocks() const {
    return storage_ ? &storage_->blocks : nullptr;
  }

  const std::size_t* positionOf(const K& key) const {
    if (!storage_) return nullptr;
    auto found = storage_->index->find(key);
    return found == storage_->index->end() ? nullptr : &found->second;
  }

  const value_type& at(std::size_t position) const {
    return (*storage_->blocks[position / kBlockSize])[position % kBlockSize];
  }

  value_type& entryAt(std::size_t position) {
    Storage& storage = ownStorage();
    return ownBlock(storage, position / kBlockSize)[position % kBlockSize];
  }

  // Whether `shared` has other owners. A copy on another thread that has just let go is seen
  // with what it did before, so the caller may then change the value in place.
  template <class T>
  static bool isShared(const std::shared_ptr<T>& shared) {
    if (shared.use_count() > 1) return true;
    std::atomic_thread_fence(std::memory_order_acquire);
    return false;
  }

  Storage& ownStorage() {
    if (!storage_) {
      storage_ = std::make_shared<Storage>();
      storage_->index = std::make_shared<Index>();
    } else if (isShared(storage_)) {
      storage_ = std::make_shared<Storage>(*storage_);
    }
    return *storage_;
  }

  static Index& ownIndex(Storage& storage) {
    if (isShared(storage.index)) storage.index = std::make_shared<Index>(*storage.index);
    return *storage.index;
  }

  static Block& ownBlock(Storage& storage, std::size_t block) {
    std::shared_ptr<Block>& shared = storage.blocks[block];
    if (isShared(shared)) {
      auto copy = std::make_shared<Block>();
      copy->reserve(kBlockSize);
      copy->assign(shared->begin(), shared->end());
      shared = std::move(copy);
    }
    return *shared;
  }

  std::shared_ptr<Storage> storage_;
};

}  // namespace bryndle
