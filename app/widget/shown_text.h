#pragma once

#include <QString>
#include <Qt>

class QFontMetrics;

namespace bryndle {

// `text` elided to `width` as QFontMetrics::elidedText does. A peer's text that
// displayPeerText isolated is elided inside its isolates, which stay around what is left, so
// that a cut name still cannot reorder the text beside it.
QString elidedShownText(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode,
                        int width);

}  // namespace bryndle
