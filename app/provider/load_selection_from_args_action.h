#pragma once

#include <QStringList>

#include <memory>

#include <qcoro/qcorotask.h>

#include "provider/send_item_selection.h"

namespace bryndle {

// Turns start arguments into items to send: the JSON text after "--share", and the paths of
// existing files and folders. Arguments that begin with "-" are options and add nothing.
//
// Reading stops at the first error (shared items that cannot be read, a path whose existence
// cannot be told, a file the selection cannot take); what was added before stays, and the
// error is logged as a warning.
struct LoadSelectionFromArgsAction {
  QStringList args;

  // Answers whether something was added; a "--share" text counts even when it added nothing
  // new.
  QCoro::Task<bool> reduce(std::shared_ptr<SendItemSelection> selection);
};

}  // namespace bryndle
