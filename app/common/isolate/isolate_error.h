#pragma once

#include <QString>

#include "common/util/traced_error.h"

namespace bryndle {

// A failure of the worker machinery or of a worker's task, with the text that callers show or log.
class IsolateError : public TracedError {
 public:
  using TracedError::TracedError;
};

}  // namespace bryndle
