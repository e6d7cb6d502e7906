#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace bryndle {

// A map that keeps its entries in insertion order (replacing a value keeps its place) and
// compares equal to any map with the same keys and values in whatever order.
//
// Copies share everything: a state holding 100,000 entries is copied at the cost of a few
// pointers. Each entry is held through a shared pointer, in blocks of kBlockSize; the blocks
// are the leaves of a tree of kFanOut children per node, and keys are found through a hash
// trie of 64 children per node. Changing a copy copies only the path to what changes: the one
// entry, the pointers of its block and a handful of tree and trie nodes, never the whole map,
// so adding, replacing or erasing one entry costs about the same for 10 entries as for
// 100,000. A copy that is changed stops sharing only what it changes; the map it was copied
// from stays as it was. A map that nobody shares is changed in place.
//
// Erasing leaves an empty slot behind that iteration skips; once more than half of the slots
// are empty the map is rebuilt, so erasing is cheap on average.
template <class K, class V>
class OrderedMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;

  // Entries per block: changing one value copies the pointers of at most this many entries,
  // and the changed entry itself.
  static constexpr std::size_t kBlockSize = 64;
  // Children of an inner node of the block tree.
  static constexpr std::size_t kFanOut = 32;

 private:
  // Empty where an entry was erased.
  using Slot = std::shared_ptr<value_type>;
  using Block = std::vector<Slot>;
  // A leaf (level 0) holds entries; an inner node holds at least one child.
  struct Node {
    std::vector<std::shared_ptr<Node>> children;
    Block slots;
  };

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = OrderedMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return *(*block_)[position_ % kBlockSize]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      ++position_;
      settle();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.position_ == b.position_;
    }

   private:
    friend class OrderedMap;
    const_iterator(const OrderedMap* map, std::size_t position) : map_(map), position_(position) {
      if (position_ < map_->slots_) block_ = &map_->leafAt(position_)->slots;
      settle();
    }
    // Moves on to the next slot that holds an entry, or to the end.
    void settle() {
      while (position_ < map_->slots_) {
        if (position_ % kBlockSize == 0) block_ = &map_->leafAt(position_)->slots;
        if ((*block_)[position_ % kBlockSize]) return;
        ++position_;
      }
    }
    const OrderedMap* map_ = nullptr;
    std::size_t position_ = 0;
    const Block* block_ = nullptr;
  };

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> entries) {
    for (const auto& [key, value] : entries) insertOrAssign(key, value);
  }

  // Sets the value under key; a new key goes to the end, an existing one keeps its place.
  void insertOrAssign(K key, V value) {
    const std::size_t hash = std::hash<K>{}(key);
    if (const std::size_t* position = positionOf(key, hash)) {
      ownEntry(ownLeaf(*position)->slots[*position % kBlockSize]).second = std::move(value);
      return;
    }
    if (!root_) {
      root_ = newNode(true);
      levels_ = 0;
    } else if (slots_ == capacity(levels_)) {
      auto top = newNode(false);
      top->children.push_back(std::move(root_));
      root_ = std::move(top);
      ++levels_;
    }
    insertIndex(index_, IndexRef(new IndexLeaf(hash, key, slots_)), 0);
    ownLeaf(slots_, true)
        ->slots.push_back(std::make_shared<value_type>(std::move(key), std::move(value)));
    ++slots_;
    ++size_;
  }

  bool erase(const K& key) {
    const std::size_t hash = std::hash<K>{}(key);
    const std::size_t* found = positionOf(key, hash);
    if (!found) return false;
    const std::size_t position = *found;
    ownLeaf(position)->slots[position % kBlockSize].reset();
    eraseIndex(index_, key, hash, 0);
    --size_;
    if (size_ == 0) {
      clear();
      return true;
    }
    if (position == head_) {
      while (head_ < slots_ && !leafAt(head_)->slots[head_ % kBlockSize]) ++head_;
    }
    const std::size_t empty = slots_ - size_;
    if (empty > kBlockSize && empty > size_) compact();
    return true;
  }

  bool contains(const K& key) const { return positionOf(key, std::hash<K>{}(key)) != nullptr; }

  // nullptr when the key is not there.
  const V* find(const K& key) const {
    const std::size_t* position = positionOf(key, std::hash<K>{}(key));
    return position ? &leafAt(*position)->slots[*position % kBlockSize]->second : nullptr;
  }
  // The value to change in place; it stops sharing the block that holds it.
  V* find(const K& key) {
    const std::size_t* position = positionOf(key, std::hash<K>{}(key));
    return position ? &ownEntry(ownLeaf(*position)->slots[*position % kBlockSize]).second : nullptr;
  }

  // Calls `change(value)` for every entry in order, each no longer shared with any copy: one
  // pass, with no lookup per key.
  template <class F>
  void changeEach(F&& change) {
    Block* block = nullptr;
    for (std::size_t position = head_; position < slots_; ++position) {
      if (!block || position % kBlockSize == 0) block = &ownLeaf(position)->slots;
      if (Slot& slot = (*block)[position % kBlockSize]) change(ownEntry(slot).second);
    }
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    root_.reset();
    index_.reset();
    levels_ = 0;
    slots_ = 0;
    size_ = 0;
    head_ = 0;
  }
  const_iterator begin() const { return const_iterator(this, head_); }
  const_iterator end() const { return const_iterator(this, slots_); }

  // The entry that has been in the map longest, or nullptr when it is empty.
  const value_type* first() const { return empty() ? nullptr : &*begin(); }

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
  bool sharesEntriesWith(const OrderedMap& other) const {
    return root_ == other.root_ && index_ == other.index_ && size_ == other.size_;
  }

  // Calls `visit(entry)` for every entry that may differ from `before`, typically an older
  // copy of this map: the blocks that both still share are skipped unseen, and so are the
  // entries of a changed block that both still share, so the cost follows what changed since,
  // not the size of the map. An entry that was replaced by an equal value is visited all the
  // same; the caller compares what it needs. Erased entries are not visited.
  template <class F>
  void forEachEntryChangedSince(const OrderedMap& before, F&& visit) const {
    if (!root_ || root_ == before.root_) return;
    const Node* theirs = before.root_.get();
    std::size_t theirLevels = before.levels_;
    // A map that has grown since `before` holds the older tree under its first children; one
    // that has shrunk (rebuilt without empty slots) is compared with the subtree that covers the
    // same slots.
    while (theirs && theirLevels > levels_) {
      theirs = theirs->children.front().get();
      --theirLevels;
    }
    visitChanged(root_.get(), levels_, theirs, theirLevels, visit);
  }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    if (a.sharesEntriesWith(b)) return true;
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&b](const value_type& entry) {
      const V* other = b.find(entry.first);
      return other != nullptr && *other == entry.second;
    });
  }

 private:
  // The hash trie from keys to slots: 6 bits of the hash per level; below the last bit, the
  // keys of one full hash lie in a list (a node whose slots are all leaves, its bitmap unused).
  // Its parts count their owners themselves: a key's place costs one block of 48 bytes and a
  // pointer, where shared pointers' control blocks and a vector per key took 110. A leaf never
  // changes once made; a node is copied before it is changed while another map shares it.
  static constexpr unsigned kIndexBits = 6;
  static constexpr unsigned kHashBits = std::numeric_limits<std::size_t>::digits;
  static constexpr std::size_t kIndexMask = (std::size_t{1} << kIndexBits) - 1;
  struct IndexPart {
    explicit IndexPart(bool isLeaf) : leaf(isLeaf) {}
    std::atomic<std::uint32_t> owners{1};
    const bool leaf;
  };
  struct IndexLeaf : IndexPart {
    IndexLeaf(std::size_t h, K k, std::size_t p)
        : IndexPart(true), hash(h), key(std::move(k)), position(p) {}
    const std::size_t hash;
    const K key;
    const std::size_t position;
  };
  struct IndexNode;
  // An owner of a part; empty or holding one count of it.
  class IndexRef {
   public:
    IndexRef() = default;
    explicit IndexRef(IndexPart* adopted) : part_(adopted) {}
    IndexRef(const IndexRef& other) : part_(other.part_) {
      if (part_) part_->owners.fetch_add(1, std::memory_order_relaxed);
    }
    IndexRef(IndexRef&& other) noexcept : part_(std::exchange(other.part_, nullptr)) {}
    IndexRef& operator=(IndexRef other) noexcept {
      std::swap(part_, other.part_);
      return *this;
    }
    ~IndexRef() { reset(); }
    void reset() {
      if (part_ && part_->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (part_->leaf) {
          delete static_cast<IndexLeaf*>(part_);
        } else {
          delete static_cast<IndexNode*>(part_);
        }
      }
      part_ = nullptr;
    }
    // As isShared below: a copy on another thread that has just let go is seen with what it
    // did before.
    bool shared() const { return part_->owners.load(std::memory_order_acquire) > 1; }
    const IndexPart* get() const { return part_; }
    explicit operator bool() const { return part_ != nullptr; }
    bool isLeaf() const { return part_->leaf; }
    const IndexLeaf& leaf() const { return *static_cast<const IndexLeaf*>(part_); }
    const IndexNode& node() const { return *static_cast<const IndexNode*>(part_); }
    IndexNode& node() { return *static_cast<IndexNode*>(part_); }
    friend bool operator==(const IndexRef& a, const IndexRef& b) { return a.part_ == b.part_; }

   private:
    IndexPart* part_ = nullptr;
  };
  struct IndexNode : IndexPart {
    IndexNode() : IndexPart(false) {}
    std::uint64_t bitmap = 0;
    std::vector<IndexRef> slots;
  };

  static std::size_t capacity(std::size_t levels) {
    std::size_t result = kBlockSize;
    for (std::size_t level = 0; level < levels; ++level) result *= kFanOut;
    return result;
  }

  static std::size_t childOf(std::size_t position, std::size_t level) {
    const std::size_t block = position / kBlockSize;
    std::size_t shift = 0;
    for (std::size_t i = 1; i < level; ++i) shift += std::countr_zero(kFanOut);
    return (block >> shift) % kFanOut;
  }

  static std::shared_ptr<Node> newNode(bool leaf) {
    auto node = std::make_shared<Node>();
    if (leaf) node->slots.reserve(kBlockSize);
    return node;
  }

  // Whether `shared` has other owners. A copy on another thread that has just let go is seen
  // with what it did before, so the caller may then change the value in place.
  template <class T>
  static bool isShared(const std::shared_ptr<T>& shared) {
    if (shared.use_count() > 1) return true;
    std::atomic_thread_fence(std::memory_order_acquire);
    return false;
  }

  static void own(std::shared_ptr<Node>& node) {
    if (!isShared(node)) return;
    auto copy = std::make_shared<Node>();
    copy->children = node->children;
    if (node->children.empty()) {
      copy->slots.reserve(kBlockSize);
      copy->slots.assign(node->slots.begin(), node->slots.end());
    }
    node = std::move(copy);
  }

  // The entry of a slot that holds one, no longer shared with any copy.
  static value_type& ownEntry(Slot& slot) {
    if (isShared(slot)) slot = std::make_shared<value_type>(*slot);
    return *slot;
  }

  const Node* leafAt(std::size_t position) const {
    const Node* node = root_.get();
    for (std::size_t level = levels_; level > 0; --level)
      node = node->children[childOf(position, level)].get();
    return node;
  }

  // The leaf that holds `position`, no longer shared with any copy; with `grow`, the nodes on
  // the way to a new last slot are made.
  Node* ownLeaf(std::size_t position, bool grow = false) {
    own(root_);
    Node* node = root_.get();
    for (std::size_t level = levels_; level > 0; --level) {
      const std::size_t child = childOf(position, level);
      if (grow && child == node->children.size()) node->children.push_back(newNode(level == 1));
      own(node->children[child]);
      node = node->children[child].get();
    }
    return node;
  }

  const std::size_t* positionOf(const K& key, std::size_t hash) const {
    const IndexRef* at = &index_;
    for (unsigned shift = 0; *at; shift += kIndexBits) {
      const IndexNode& node = at->node();
      if (shift >= kHashBits) {
        for (const IndexRef& slot : node.slots) {
          if (slot.leaf().key == key) return &slot.leaf().position;
        }
        return nullptr;
      }
      const std::uint64_t bit = std::uint64_t{1} << ((hash >> shift) & kIndexMask);
      if (!(node.bitmap & bit)) return nullptr;
      at = &node.slots[std::popcount(node.bitmap & (bit - 1))];
      if (at->isLeaf()) {
        const IndexLeaf& leaf = at->leaf();
        return leaf.hash == hash && leaf.key == key ? &leaf.position : nullptr;
      }
    }
    return nullptr;
  }

  // The node, made when there is none and no longer shared with any copy.
  static IndexNode& ownIndex(IndexRef& node) {
    if (!node) {
      node = IndexRef(new IndexNode);
    } else if (node.shared()) {
      auto* copy = new IndexNode;
      copy->bitmap = node.node().bitmap;
      copy->slots = node.node().slots;
      node = IndexRef(copy);
    }
    return node.node();
  }

  // Adds the leaf of a key that is not in the trie yet.
  static void insertIndex(IndexRef& into, IndexRef leaf, unsigned shift) {
    IndexNode& node = ownIndex(into);
    if (shift >= kHashBits) {
      node.slots.push_back(std::move(leaf));
      return;
    }
    const std::uint64_t bit = std::uint64_t{1} << ((leaf.leaf().hash >> shift) & kIndexMask);
    const auto at = static_cast<std::size_t>(std::popcount(node.bitmap & (bit - 1)));
    if (!(node.bitmap & bit)) {
      node.bitmap |= bit;
      node.slots.insert(node.slots.begin() + static_cast<std::ptrdiff_t>(at), std::move(leaf));
      return;
    }
    IndexRef& slot = node.slots[at];
    if (!slot.isLeaf()) {
      insertIndex(slot, std::move(leaf), shift + kIndexBits);
      return;
    }
    // Two keys whose hashes agree so far: both go one level down, where they part sooner or
    // later, or lie in the list of their full hash.
    IndexRef present = std::move(slot);
    insertIndex(slot, std::move(present), shift + kIndexBits);
    insertIndex(slot, std::move(leaf), shift + kIndexBits);
  }

  // Removes a key that is in the trie.
  static void eraseIndex(IndexRef& from, const K& key, std::size_t hash, unsigned shift) {
    IndexNode& node = ownIndex(from);
    if (shift >= kHashBits) {
      node.slots.erase(
          std::find_if(node.slots.begin(), node.slots.end(),
                       [&key](const IndexRef& slot) { return slot.leaf().key == key; }));
      return;
    }
    const std::uint64_t bit = std::uint64_t{1} << ((hash >> shift) & kIndexMask);
    const auto at = static_cast<std::size_t>(std::popcount(node.bitmap & (bit - 1)));
    IndexRef& slot = node.slots[at];
    bool gone = true;
    if (!slot.isLeaf()) {
      eraseIndex(slot, key, hash, shift + kIndexBits);
      gone = slot.node().slots.empty();
    }
    if (gone) {
      node.bitmap &= ~bit;
      node.slots.erase(node.slots.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }

  // Builds the map anew without its empty slots.
  void compact() {
    OrderedMap packed;
    for (const auto& [key, value] : *this) packed.insertOrAssign(key, value);
    *this = std::move(packed);
  }

  template <class F>
  static void visitChanged(const Node* mine, std::size_t level, const Node* theirs,
                           std::size_t theirLevel, F& visit) {
    if (mine == theirs) return;
    if (level == 0) {
      // An entry that the older leaf holds in the same slot is the very same entry.
      const bool aligned = theirs && theirLevel == 0;
      for (std::size_t i = 0; i < mine->slots.size(); ++i) {
        const Slot& slot = mine->slots[i];
        if (!slot || (aligned && i < theirs->slots.size() && theirs->slots[i] == slot)) continue;
        visit(*slot);
      }
      return;
    }
    for (std::size_t child = 0; child < mine->children.size(); ++child) {
      const Node* other = nullptr;
      std::size_t otherLevel = level - 1;
      if (theirs && theirLevel == level) {
        if (child < theirs->children.size()) other = theirs->children[child].get();
      } else if (theirs && child == 0) {
        // `before` was smaller: its whole tree lies under this node's first child.
        other = theirs;
        otherLevel = theirLevel;
      }
      visitChanged(mine->children[child].get(), level - 1, other, otherLevel, visit);
    }
  }

  std::shared_ptr<Node> root_;
  IndexRef index_;
  std::size_t levels_ = 0;  // inner levels above the leaves
  std::size_t slots_ = 0;   // slots taken, with the empty ones
  std::size_t size_ = 0;    // entries
  std::size_t head_ = 0;    // every slot before it is empty
};

}  // namespace bryndle
