#pragma once

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QString>

namespace bryndle::test {

enum class RenderTheme { light, dark };

inline QString themeName(RenderTheme theme) {
  return theme == RenderTheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The application's palette for a theme, as the running program applies it.
inline void applyRenderTheme(RenderTheme theme) {
  QPalette palette = QApplication::style()->standardPalette();
  if (theme == RenderTheme::dark) {
    const QColor window(0x1b, 0x1b, 0x1f);
    const QColor base(0x26, 0x26, 0x2b);
    const QColor text(0xe6, 0xe1, 0xe5);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Button, base);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
  } else {
    palette.setColor(QPalette::Window, QColor(0xf2, 0xf2, 0xf5));
    palette.setColor(QPalette::Base, Qt::white);
  }
  QApplication::setPalette(palette);
}

}  // namespace bryndle::test
