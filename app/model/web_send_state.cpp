/*
 * Prints a share-via-link offer on one line, with the keys of its file map in place of the files.
 */
#include "model/web_send_state.h"

#include "core/record_text.h"

namespace bryndle {

QString WebSendState::toText() const {
  QStringList ids;
  for (const auto& entry : files) ids.append(entry.first);
  // One arg() call fills all four places together, so a "%1" inside a value stays as it is.
  return QStringLiteral("WebSendState(sessions: %1, files: <%2>, autoAccept: %3, pinAttempts: %4)")
      .arg(bryndle::toText(sessions), ids.join(QLatin1String(", ")), bryndle::toText(autoAccept),
           bryndle::toText(pinAttempts));
}

}  // namespace bryndle
