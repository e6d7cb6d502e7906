#pragma once

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "common/isolate/sync_service.h"

namespace bryndle {

// The small service container of one worker, created and destroyed in the worker's thread and
// kept for its whole life. Besides the mirrored state it holds the worker's own services, each
// built on first use as `T(IsolateContainer&)` and destroyed in reverse order of creation.
class IsolateContainer {
 public:
  explicit IsolateContainer(SyncState initial) : sync_(std::move(initial)) {}
  ~IsolateContainer() {
    while (!services_.empty()) services_.pop_back();
  }
  IsolateContainer(const IsolateContainer&) = delete;
  IsolateContainer& operator=(const IsolateContainer&) = delete;

  SyncService& sync() { return sync_; }
  const SyncState& syncState() const { return sync_.state(); }

  template <class T>
  T& get() {
    const std::type_index key(typeid(T));
    for (auto& [type, service] : services_) {
      if (type == key) return *static_cast<T*>(service.get());
    }
    auto created = std::make_shared<T>(*this);
    T& reference = *created;
    services_.emplace_back(key, std::move(created));
    return reference;
  }

 private:
  SyncService sync_;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> services_;
};

}  // namespace bryndle
