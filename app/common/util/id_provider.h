#pragma once

#include <cstdint>

namespace bryndle {

// A counter: getNextId answers the current value, then adds one.
class IdProvider {
 public:
  explicit IdProvider(std::int64_t start = 0) : next_(start) {}
  std::int64_t getNextId() { return next_++; }

 private:
  std::int64_t next_;
};

}  // namespace bryndle
