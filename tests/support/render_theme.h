#pragma once

#include <QApplication>
#include <QPalette>
#include <QString>
#include <QStyle>

#include "config/foundation/theme.h"

namespace bryndle::test {

enum class RenderTheme { light, dark };

inline QString themeName(RenderTheme theme) {
  return theme == RenderTheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The application's theme for a brightness, applied as the running program applies it.
inline void applyRenderTheme(RenderTheme theme) {
  applyAppTheme(getTheme(ColorMode::system,
                         theme == RenderTheme::dark ? Brightness::dark : Brightness::light));
}

}  // namespace bryndle::test
