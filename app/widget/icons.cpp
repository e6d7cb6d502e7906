/*
 * Draws icons as glyphs of an icon font, or as an outline when that font is not found.
 * materialIconPixmap does the painting; materialIcon wraps two of its results in a QIcon, and
 * IconLabel paints through it again when its icon or colour changes. The font lookup runs once per
 * process and its result is kept, a failed one included.
 */
#include "widget/icons.h"

#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

namespace bryndle {
namespace {

const QString kIconFontFile = QStringLiteral(
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

// The font's family, loaded once; empty when the font is not installed.
const QString& iconFamily() {
  // Needs a running QGuiApplication on the first call, as the font database does. If the file
  // exists but does not load, its family list is empty and the lookup goes on to the installed
  // fonts.
  static const QString family = [] {
    if (QFile::exists(kIconFontFile)) {
      const int id = QFontDatabase::addApplicationFont(kIconFontFile);
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) return families.front();
    }
    if (QFontDatabase::families().contains(QStringLiteral("Material Icons")))
      return QStringLiteral("Material Icons");
    return QString();
  }();
  return family;
}

}  // namespace

MaterialIcon fileTypeIcon(FileType type, MaterialIcon otherIcon) {
  switch (type) {
    case FileType::image:
      return MaterialIcon::image;
    case FileType::video:
      return MaterialIcon::movie;
    case FileType::pdf:
      return MaterialIcon::description;
    case FileType::text:
      return MaterialIcon::subject;
    case FileType::apk:
      return MaterialIcon::android;
    case FileType::other:
      return otherIcon;
  }
  // Reached only by a value outside the enumerators; having no default case lets the compiler warn
  // when a new one is not handled.
  return otherIcon;
}

MaterialIcon deviceTypeIcon(DeviceType type) {
  switch (type) {
    case DeviceType::mobile:
      return MaterialIcon::smartphone;
    case DeviceType::desktop:
      return MaterialIcon::computer;
    case DeviceType::web:
      return MaterialIcon::language;
    case DeviceType::headless:
      return MaterialIcon::terminal;
    case DeviceType::server:
      return MaterialIcon::dns;
  }
  return MaterialIcon::computer;
}

bool materialIconsAvailable() { return !iconFamily().isEmpty(); }

QPixmap materialIconPixmap(MaterialIcon icon, int size, const QColor& color, qreal pixelRatio) {
  // The pixmap is sized in physical pixels while the painter works in logical ones: size 24 at
  // ratio 2 makes 48 by 48 pixels, still drawn on as 24 by 24.
  QPixmap pixmap(QSize(size, size) * pixelRatio);
  pixmap.setDevicePixelRatio(pixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  if (materialIconsAvailable()) {
    QFont font(iconFamily());
    font.setPixelSize(size);
    // Keeps Qt from taking a missing glyph out of some other font.
    font.setStyleStrategy(QFont::NoFontMerging);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter,
                     QString(QChar(static_cast<char16_t>(icon))));
  } else {
    painter.setPen(QPen(color, std::max(1.0, size / 12.0)));
    // At size 24 the pen is 2 wide and the inset 4, which leaves a 16 pixel square with corners of
    // radius 2.
    const qreal inset = size / 6.0;
    painter.drawRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), inset / 2,
                            inset / 2);
  }
  return pixmap;
}

QIcon materialIcon(MaterialIcon icon, const QColor& color, int size) {
  QIcon result;
  // One pixmap for each common screen ratio, so QIcon need not scale up the small one on a dense
  // screen.
  result.addPixmap(materialIconPixmap(icon, size, color, 1.0));
  result.addPixmap(materialIconPixmap(icon, size, color, 2.0));
  return result;
}

IconLabel::IconLabel(MaterialIcon icon, int size, QWidget* parent)
    : QLabel(parent), icon_(icon), size_(size) {
  setFixedSize(size, size);
  setAlignment(Qt::AlignCenter);
  render();
}

void IconLabel::setIcon(MaterialIcon icon) {
  if (icon_ == icon) return;
  icon_ = icon;
  render();
}

// An invalid colour has the same effect as clearColor, since render tests isValid.
void IconLabel::setColor(const QColor& color) {
  color_ = color;
  render();
}

void IconLabel::clearColor() {
  color_ = QColor();
  render();
}

void IconLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && !color_.isValid()) render();
}

void IconLabel::render() {
  const QColor color = color_.isValid() ? color_ : palette().color(QPalette::WindowText);
  // The application's ratio is the highest of its screens, so the label stays sharp when moved
  // between them.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  setPixmap(materialIconPixmap(icon_, size_, color, ratio));
}

}  // namespace bryndle
