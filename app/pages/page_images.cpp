/*
 * Renders SVG resources into pixmaps and icons, with an optional single-colour tint.
 */
#include "pages/page_images.h"

#include <QPainter>
#include <QSvgRenderer>

namespace bryndle {

QPixmap pageImage(const QString& name, QSize size, std::optional<QColor> tint,
                  qreal devicePixelRatio) {
  // Size 24 at ratio 2.0 allocates 48 by 48 pixels, while the painter below still works in 24 by
  // 24 logical units.
  QPixmap pixmap(size * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/images/%1.svg").arg(name));
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  if (tint) {
    // SourceIn keeps the drawn shape's alpha and replaces its colour, which relies on the
    // transparent fill above.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), *tint);
  }
  return pixmap;
}

QIcon pageIcon(const QString& name, QColor tint) {
  QIcon icon;
  // At ratio 1.0 these sides are real pixels, and QIcon chooses among the four.
  for (const int side : {16, 24, 32, 48})
    icon.addPixmap(pageImage(name, QSize(side, side), tint, 1.0));
  return icon;
}

}  // namespace bryndle
