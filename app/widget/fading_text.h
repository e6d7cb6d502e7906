#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

namespace bryndle {

// Width of the fade at the end of a line that is too long for its room.
inline constexpr int kTextFadeWidth = 32;

// Draws `text` on one line in `rect`, vertically centred. When it is wider than the rect, its
// end fades out over the last kTextFadeWidth pixels instead of being cut or elided.
void drawFadingText(QPainter* painter, const QRect& rect, const QString& text, const QColor& color);

}  // namespace bryndle
