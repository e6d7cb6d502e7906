#pragma once

#include <QString>

#include "common/util/traced_error.h"

namespace bryndle::signalling_bridge {

// The binding cannot work: the library is missing, broken, of another interface, or the
// binding is not (or no longer) initialised.
class NativeLibError : public TracedError {
 public:
  using TracedError::TracedError;
};

// A call that the library answered with an error; the message is the library's text.
class NativeCallError : public TracedError {
 public:
  using TracedError::TracedError;
};

}  // namespace bryndle::signalling_bridge
