#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace bryndle::runner {

// The class name of the main window; the window-frame plug-in finds the window by it.
inline constexpr wchar_t kMainWindowClassName[] = L"BryndleMainWindow";

// A DPI-scaled top-level window that routes its messages to this object, hosts one child
// window and keeps its title bar dark or light as the user's setting says.
class Win32Window {
 public:
  // Tells the DPI of a monitor; the engine knows it best.
  using MonitorDpiFunction = uint32_t (*)(void* monitor);

  explicit Win32Window(MonitorDpiFunction monitor_dpi);
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;
  virtual ~Win32Window();

  // Creates the window, not shown; origin and size in logical pixels. True on success.
  bool CreateTopLevel(const std::wstring& title, int x, int y, int width, int height);
  void DestroyTopLevel();

  HWND WindowHandle() const { return window_; }
  RECT ClientArea() const;
  void AttachChildView(HWND child);
  void QuitWhenClosed(bool quit_when_closed) { quit_when_closed_ = quit_when_closed; }

  // Applies the user's light or dark setting to the window's title bar.
  static void ApplySystemTheme(HWND window);

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept;

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // True when the window may be used; called once the window exists.
  virtual bool AfterCreate() { return true; }
  virtual void BeforeDestroy() {}

 private:
  void UnregisterClassWhenUnused();

  MonitorDpiFunction monitor_dpi_;
  HWND window_ = nullptr;
  HWND child_ = nullptr;
  bool quit_when_closed_ = false;
};

}  // namespace bryndle::runner
