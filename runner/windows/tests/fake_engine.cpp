// Stands in for the UI engine in the Wine tests. It records what the runner gives it (the
// project, the arguments, the view size, the registrars asked for), creates a plain child
// window as its view and, once the message loop runs, works the main window as a test asks
// through BRYNDLE_FAKE_ENGINE, a comma-separated list of:
//   fail_view  answer no view, so the window cannot be used
//   swallow    claim every message of the main window as handled
//   dpi        send a DPI change suggesting 100,100 800x900
//   theme      flip AppsUseLightTheme and tell the window the colours changed
//   show       show the window, as the application does once it has placed it
//   stay       keep the window open instead of closing it at the end
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/engine_abi.h"
#include "test_record.h"

using bryndle::runner::test::FakeRegistrar;
using bryndle::runner::test::Record;

struct BryndleEngine {
  HWND view = nullptr;
  std::map<std::string, std::unique_ptr<FakeRegistrar>> registrars;
};

struct BryndleView {
  HWND window = nullptr;
};

struct BryndleViewController {
  BryndleEngine engine;
  BryndleView view;
};

namespace {

constexpr UINT kRunScript = WM_APP + 1;
constexpr wchar_t kViewClass[] = L"FakeEngineView";
constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

bool Flag(const char* name) {
  char flags[256] = {};
  if (GetEnvironmentVariableA("BRYNDLE_FAKE_ENGINE", flags, sizeof(flags)) == 0) return false;
  const std::string list = std::string(",") + flags + ",";
  return list.find(std::string(",") + name + ",") != std::string::npos;
}

std::string Hex(const BryndleText& text) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < text.size; ++i) {
    const auto byte = static_cast<unsigned char>(text.data[i]);
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 0xF]);
  }
  return hex;
}

std::string Text(const BryndleText& text) { return std::string(text.data, text.size); }

std::string Rect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
         std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

std::string ClientSize(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return std::to_string(rect.right) + "x" + std::to_string(rect.bottom);
}

std::string ClassOf(HWND window) {
  char name[128] = {};
  GetClassNameA(window, name, sizeof(name));
  return name;
}

void RecordMainWindow(const char* moment, HWND main, HWND view) {
  wchar_t title[64] = {};
  GetWindowTextW(main, title, 64);
  Record("%s class=%s title=%ls window=%s client=%s visible=%d view=%s", moment,
         ClassOf(main).c_str(), title, Rect(main).c_str(), ClientSize(main).c_str(),
         IsWindowVisible(main) ? 1 : 0, view ? ClientSize(view).c_str() : "none");
}

void FlipTheme(HWND main) {
  DWORD light = 0;
  DWORD size = sizeof(light);
  RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
               &light, &size);
  const DWORD flipped = light ? 0 : 1;
  RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", REG_DWORD, &flipped,
                  sizeof(flipped));
  Record("theme set AppsUseLightTheme=%lu", static_cast<unsigned long>(flipped));
  SendMessageW(main, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
}

void RunScript(HWND view) {
  const HWND main = GetParent(view);
  RecordMainWindow("running", main, view);
  if (Flag("dpi")) {
    RECT suggested{100, 100, 900, 1000};
    SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RecordMainWindow("after-dpi-change", main, view);
  }
  if (Flag("theme")) FlipTheme(main);
  if (Flag("show")) {
    ShowWindow(main, SW_SHOWNORMAL);
    UpdateWindow(main);
    RecordMainWindow("shown", main, view);
  }
  if (Flag("stay")) return;
  Record("closing");
  DestroyWindow(main);
}

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunScript) {
    RunScript(window);
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    const HBRUSH brush = CreateSolidBrush(RGB(0x1f, 0x6f, 0x5c));
    FillRect(dc, &area, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, L"fake engine view", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND FindMainWindowOfThread() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM result) -> BOOL {
        // The system may keep windows of its own on the thread (the input method's).
        if (ClassOf(window) != "IME") {
          *reinterpret_cast<HWND*>(result) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

BryndleViewController* CreateViewController(int32_t width, int32_t height,
                                            const BryndleEngineProject* project) {
  Record("project assets=%s unicode-data=%s app=%s entry=%s", Text(project->assets_path).c_str(),
         Text(project->unicode_data_path).c_str(), Text(project->app_library_path).c_str(),
         Text(project->entry_point).c_str());
  for (size_t i = 0; i < project->argument_count; ++i) {
    Record("argument %zu %s", i, Hex(project->arguments[i]).c_str());
  }
  Record("arguments %zu", project->argument_count);
  if (const HWND main = FindMainWindowOfThread()) RecordMainWindow("created", main, nullptr);
  Record("view %dx%d", width, height);

  auto controller = std::make_unique<BryndleViewController>();
  if (!Flag("fail_view")) {
    WNDCLASSW view_class{};
    view_class.lpfnWndProc = ViewProcedure;
    view_class.hInstance = GetModuleHandleW(nullptr);
    view_class.lpszClassName = kViewClass;
    view_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    RegisterClassW(&view_class);
    // A view starts as a hidden pop-up; the runner makes it its child.
    controller->view.window =
        CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                        HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    controller->engine.view = controller->view.window;
    PostMessageW(controller->view.window, kRunScript, 0, 0);
  }
  return controller.release();
}

void DestroyViewController(BryndleViewController* controller) {
  if (!controller) return;
  Record("released");
  if (controller->view.window && IsWindow(controller->view.window)) {
    DestroyWindow(controller->view.window);
  }
  delete controller;
}

BryndleEngine* EngineOf(BryndleViewController* controller) { return &controller->engine; }

BryndleView* ViewOf(BryndleViewController* controller) {
  return controller->view.window ? &controller->view : nullptr;
}

void* NativeWindow(BryndleView* view) { return view->window; }

int HandleTopLevelMessage(BryndleEngine*, void*, uint32_t message, uintptr_t, intptr_t,
                          intptr_t* result) {
  if (message == WM_DESTROY) Record("engine saw destroy");
  if (!Flag("swallow")) return 0;
  *result = 0;
  return 1;
}

void ReloadSystemFonts(BryndleEngine*) { Record("fonts reloaded"); }

uint32_t MonitorDpi(void* monitor) {
  // Per-monitor DPI exists from Windows 8.1 on; before that the system DPI holds everywhere.
  using Function = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  uint32_t dpi = 0;
  if (const HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    const auto get_dpi = reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 0, y = 0;
    if (get_dpi && SUCCEEDED(get_dpi(static_cast<HMONITOR>(monitor), 0, &x, &y))) dpi = x;
    FreeLibrary(shcore);
  }
  if (dpi == 0) {
    const HDC screen = GetDC(nullptr);
    dpi = static_cast<uint32_t>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
  }
  Record("dpi %u", dpi);
  // The screen windows are fitted to, for a failing size check to explain itself.
  Record("screen %dx%d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  return dpi ? dpi : 96;
}

BryndlePluginRegistrar* PluginRegistrar(BryndleEngine* engine, const char* name) {
  auto& registrar = engine->registrars[name];
  if (!registrar) {
    registrar = std::make_unique<FakeRegistrar>();
    lstrcpynA(registrar->name, name, sizeof(registrar->name));
  }
  // The view must not be the window's content yet while plug-ins are registered.
  Record("registrar %s view-parent=%s", name,
         engine->view ? ClassOf(GetParent(engine->view)).c_str() : "none");
  return reinterpret_cast<BryndlePluginRegistrar*>(registrar.get());
}

void ResyncOutputStreams() {}

constexpr BryndleEngineApi kApi = {
    BRYNDLE_ENGINE_ABI_VERSION,
    sizeof(BryndleEngineApi),
    CreateViewController,
    DestroyViewController,
    EngineOf,
    ViewOf,
    NativeWindow,
    HandleTopLevelMessage,
    ReloadSystemFonts,
    MonitorDpi,
    PluginRegistrar,
    ResyncOutputStreams,
};

}  // namespace

extern "C" __declspec(dllexport) const BryndleEngineApi* bryndle_engine_api(uint32_t version) {
  return version == BRYNDLE_ENGINE_ABI_VERSION ? &kApi : nullptr;
}
