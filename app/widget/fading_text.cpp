/*
 * Measures the text first and picks a solid or a gradient pen from that, so one drawText call
 * serves both cases.
 */
#include "widget/fading_text.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace bryndle {

void drawFadingText(QPainter* painter, const QRect& rect, const QString& text,
                    const QColor& color) {
  painter->save();
  const int width = painter->fontMetrics().horizontalAdvance(text);
  if (width <= rect.width()) {
    painter->setPen(color);
  } else {
    // In a 100 pixel rect at x 0, right() is 99 and the fade runs from 67 to 99.
    QLinearGradient fade(rect.right() - std::min(kTextFadeWidth, rect.width()), 0, rect.right(), 0);
    QColor clear = color;
    clear.setAlpha(0);
    fade.setColorAt(0, color);
    fade.setColorAt(1, clear);
    painter->setPen(QPen(QBrush(fade), 1));
  }
  painter->setClipRect(rect, Qt::IntersectClip);
  // The text gets its full width here; only the clip ends it.
  painter->drawText(QRect(rect.left(), rect.top(), std::max(width, rect.width()), rect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  painter->restore();
}

}  // namespace bryndle
