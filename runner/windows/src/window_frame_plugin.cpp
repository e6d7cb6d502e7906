/*
 * Gives the application library a table of functions to find, drag and centre the main window. The
 * window travels through the table as an untyped handle, and the functions that take one ignore
 * null.
 */
#include "window_frame_plugin.h"

#include <windows.h>

#include "win32_window.h"

namespace bryndle::runner {
namespace {

BOOL CALLBACK FindMainWindow(HWND window, LPARAM found) {
  wchar_t class_name[64] = {};
  if (GetClassNameW(window, class_name, 64) > 0 &&
      lstrcmpW(class_name, kMainWindowClassName) == 0) {
    *reinterpret_cast<HWND*>(found) = window;
    // FALSE ends the enumeration at the first match.
    return FALSE;
  }
  return TRUE;
}

// Looks only at windows of the calling thread, so from another thread the answer is null.
void* MainWindow() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindMainWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

void BeginDrag(void* window) {
  if (!window) return;
  // A view that took the mouse on the button press would keep it; once released, the faked press
  // on the caption starts the system's own move loop.
  ReleaseCapture();
  SendMessageW(static_cast<HWND>(window), WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void CentreOnCursorMonitor(void* handle) {
  const auto window = static_cast<HWND>(handle);
  if (!window) return;
  POINT cursor{};
  if (!GetCursorPos(&cursor)) cursor = POINT{0, 0};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  RECT frame{};
  if (!GetWindowRect(window, &frame)) return;
  // The work area leaves out the taskbar. From 0 to 1920, a window 500 wide gets x = 0 + (1920 -
  // 500) / 2 = 710.
  const RECT& work = monitor.rcWork;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int x = work.left + ((work.right - work.left) - width) / 2;
  const int y = work.top + ((work.bottom - work.top) - height) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Filled by position, so the order must follow the struct's fields.
constexpr BryndleWindowFrameFunctions kFunctions = {
    sizeof(BryndleWindowFrameFunctions),
    MainWindow,
    BeginDrag,
    CentreOnCursorMonitor,
};

}  // namespace

void WindowFramePluginRegister(BryndlePluginRegistrar*) {
  // The application library reaches the frame through the exported table, not through the
  // registrar; registering takes the window over as soon as it exists.
  CentreOnCursorMonitor(MainWindow());
}

}  // namespace bryndle::runner

const BryndleWindowFrameFunctions* bryndle_window_frame_functions(void) {
  return &bryndle::runner::kFunctions;
}
