#pragma once

#include <stdexcept>

namespace bryndle {

// The settings file could not be read or written. At start this ends with the error screen;
// later, the change that caused it is not applied.
class PersistenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace bryndle
