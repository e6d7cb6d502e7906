#pragma once

#include "core/record.h"

namespace bryndle {

enum class SessionStatus {
  waiting,        // for the receiver's answer, or for the user's
  recipientBusy,  // the receiver already has a session
  declined,
  tooManyAttempts,  // refused after too many wrong PINs
  sending,
  finished,            // every file finished or skipped
  finishedWithErrors,  // a file failed, or the whole session did (see its error text)
  canceledBySender,
  canceledByReceiver,
};
BRYNDLE_ENUM(SessionStatus, waiting, recipientBusy, declined, tooManyAttempts, sending, finished,
             finishedWithErrors, canceledBySender, canceledByReceiver)

}  // namespace bryndle
