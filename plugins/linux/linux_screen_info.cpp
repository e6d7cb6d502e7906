/*
 * Builds a fresh list on each call from the screens Qt knows at that moment, marking as primary
 * the one whose pointer equals primaryScreen().
 */
#include "plugins/linux/linux_screen_info.h"

#include <QGuiApplication>
#include <QScreen>

namespace bryndle::plugins {

std::vector<ScreenInfo> LinuxScreenInfo::screens() const {
  std::vector<ScreenInfo> result;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    result.push_back(ScreenInfo{screen->geometry(), screen->availableGeometry(),
                                screen->devicePixelRatio(), screen == primary});
  }
  return result;
}

}  // namespace bryndle::plugins
