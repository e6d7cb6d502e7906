/*
 * Shortens text to a pixel width, keeping a peer's text isolated.
 */
#include "widget/shown_text.h"

#include "common/util/peer_text.h"

#include <QFontMetrics>

namespace bryndle {

QString elidedShownText(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode,
                        int width) {
  if (!isIsolatedPeerText(text)) return metrics.elidedText(text, mode, width);
  if (metrics.horizontalAdvance(text) <= width) return text;
  // The first and last characters are the isolates: eliding with them in place could cut the
  // closing one.
  return isolatedPeerText(metrics.elidedText(text.mid(1, text.size() - 2), mode, width));
}

}  // namespace bryndle
