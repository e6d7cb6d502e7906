/*
 * Runs a top-level window whose messages reach a C++ object. CreateTopLevel passes the object to
 * CreateWindowExW, WindowProcedure stores it in the window's user data at WM_NCCREATE, and later
 * messages go through it to the virtual HandleMessage until WM_DESTROY cuts the link. The window
 * class is shared by the objects and tracked by two plain globals, with no locking.
 */
#include "win32_window.h"

#include "dpi_scale.h"
#include "system_library.h"

namespace bryndle::runner {
namespace {

// Counts Win32Window objects, not open windows: an object whose window is closed still keeps the
// class in use.
int live_windows = 0;
bool class_registered = false;

constexpr int kIconResource = 101;
// Honoured by the desktop window manager from Windows 10 20H1 on; older systems ignore it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

void RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSW window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = Win32Window::WindowProcedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = kMainWindowClassName;
  RegisterClassW(&window_class);
}

void EnableNonClientDpiScalingWhenPresent(HWND window) {
  // Windows 10 1607 and later; per-monitor DPI v2 in the manifest makes it unnecessary there,
  // but older Windows 10 versions need it for a scaled title bar.
  SystemLibrary user32(L"User32.dll");
  using Function = BOOL(WINAPI*)(HWND);
  if (const auto enable = user32.Find<Function>("EnableNonClientDpiScaling")) enable(window);
}

}  // namespace

Win32Window::Win32Window(MonitorDpiFunction monitor_dpi) : monitor_dpi_(monitor_dpi) {
  ++live_windows;
}

// The count drops first so that the class check in DestroyTopLevel can see zero. Virtual calls no
// longer reach a derived class here, so a subclass has to release its own content in its own
// destructor.
Win32Window::~Win32Window() {
  --live_windows;
  DestroyTopLevel();
}

// Drops any earlier window first. When AfterCreate refuses, the result is false but the window
// still exists until DestroyTopLevel or the destructor removes it.
bool Win32Window::CreateTopLevel(const std::wstring& title, int x, int y, int width, int height) {
  DestroyTopLevel();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!class_registered) {
    RegisterWindowClass(instance);
    class_registered = true;
  }
  const HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
  // Without a DPI function the window is sized for kBaseDpi. The monitor is looked up from the
  // unscaled x and y.
  const double scale = ScaleFactorForDpi(monitor_dpi_ ? monitor_dpi_(monitor) : kBaseDpi);
  const HWND window = CreateWindowExW(0, kMainWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                      Scale(x, scale), Scale(y, scale), Scale(width, scale),
                                      Scale(height, scale), nullptr, nullptr, instance, this);
  if (!window) return false;
  ApplySystemTheme(window);
  return AfterCreate();
}

// DestroyWindow sends WM_DESTROY before it returns, so BeforeDestroy can run twice for one window,
// and it also runs when there is none. Overrides must bear both.
void Win32Window::DestroyTopLevel() {
  BeforeDestroy();
  if (window_) {
    const HWND window = window_;
    window_ = nullptr;
    DestroyWindow(window);
  }
  UnregisterClassWhenUnused();
}

void Win32Window::UnregisterClassWhenUnused() {
  if (live_windows == 0 && class_registered) {
    UnregisterClassW(kMainWindowClassName, GetModuleHandleW(nullptr));
    class_registered = false;
  }
}

// An empty rectangle when there is no window.
RECT Win32Window::ClientArea() const {
  RECT area{};
  if (window_) GetClientRect(window_, &area);
  return area;
}

void Win32Window::AttachChildView(HWND child) {
  child_ = child;
  // Parent first: MoveWindow then takes its coordinates relative to the client area of window_,
  // which must already exist.
  SetParent(child, window_);
  const RECT area = ClientArea();
  MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  SetFocus(child);
}

void Win32Window::ApplySystemTheme(HWND window) {
  DWORD light = 0;
  DWORD size = sizeof(light);
  if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr,
                   &light, &size) != ERROR_SUCCESS) {
    // With no readable setting the title bar stays as it is.
    return;
  }
  // Looked up at run time: the title-bar attribute belongs to the newer window managers, and
  // the library is loaded from the system folder only.
  SystemLibrary dwmapi(L"dwmapi.dll");
  using Function = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  if (const auto set_attribute = dwmapi.Find<Function>("DwmSetWindowAttribute")) {
    // A stored 0 gives TRUE and a dark bar; a stored 1 gives FALSE, which also turns an earlier
    // dark bar light again.
    const BOOL dark = light == 0;
    set_attribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
  }
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    EnableNonClientDpiScalingWhenPresent(window);
    // Set here rather than after CreateWindowExW returns, because further messages arrive during
    // that call and their handlers may need the handle.
    self->window_ = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return self->HandleMessage(window, message, wparam, lparam);
  }
  // Reached by messages sent before WM_NCCREATE and by those that follow WM_DESTROY, when no
  // object is attached.
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // Comes both when the window is closed and from DestroyTopLevel, so the cleanup stands here as
    // well.
    case WM_DESTROY:
      window_ = nullptr;
      // Nothing of this object may be reached through the window from here on.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      BeforeDestroy();
      UnregisterClassWhenUnused();
      if (quit_when_closed_) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      // The system suggests a rectangle by its edges, while SetWindowPos wants a size: 100,100 to
      // 900,1000 becomes 800 by 900 at 100,100. The resize brings a WM_SIZE, which fits the child.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (child_) {
        RECT area{};
        GetClientRect(window, &area);
        MoveWindow(child_, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      if (child_) SetFocus(child_);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplySystemTheme(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace bryndle::runner
