#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>

namespace bryndle {

// One of the screens' own images (":/images/NAME.svg") drawn at `size` logical pixels for a
// device pixel ratio, in its own colours or filled with `tint`.
QPixmap pageImage(const QString& name, QSize size, std::optional<QColor> tint = std::nullopt,
                  qreal devicePixelRatio = 2.0);
QIcon pageIcon(const QString& name, QColor tint);

}  // namespace bryndle
