#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace bryndle {

// A set that remembers the order in which its elements were first added, holds each value
// once, and compares equal to any set with the same elements in whatever order. Lookups are
// linear: the sets of this program hold a handful of addresses, methods or folders.
template <class T>
class OrderedSet {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  OrderedSet() = default;
  OrderedSet(std::initializer_list<T> values) {
    for (const auto& value : values) insert(value);
  }

  // Returns false when an equal value was already there; the set is then unchanged.
  bool insert(T value) {
    if (contains(value)) return false;
    items_.push_back(std::move(value));
    return true;
  }

  bool erase(const T& value) {
    auto found = std::find(items_.begin(), items_.end(), value);
    if (found == items_.end()) return false;
    items_.erase(found);
    return true;
  }

  bool contains(const T& value) const {
    return std::find(items_.begin(), items_.end(), value) != items_.end();
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const std::vector<T>& values() const { return items_; }

  friend bool operator==(const OrderedSet& a, const OrderedSet& b) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&b](const T& value) { return b.contains(value); });
  }

 private:
  std::vector<T> items_;
};

}  // namespace bryndle
