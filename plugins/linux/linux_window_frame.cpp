/*
 * Starts the move on the top-level window's native handle; without a widget or handle nothing
 * happens.
 */
#include "plugins/linux/linux_window_frame.h"

#include <QWidget>
#include <QWindow>

namespace bryndle::plugins {

void LinuxWindowFrame::startDrag(QWidget* from) {
  if (!from) return;
  if (QWindow* window = from->window()->windowHandle()) window->startSystemMove();
}

}  // namespace bryndle::plugins
