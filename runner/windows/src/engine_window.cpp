#include "engine_window.h"

#include "plugin_registrant.h"

namespace bryndle::runner {
namespace {

// Messages the runner always handles itself after the engine saw them: the engine may watch
// them but cannot keep the program from ending or the content from following the window.
// WM_WINDOWPOSCHANGED is where the system derives WM_SIZE from. Closing (WM_CLOSE) stays the
// engine's to intercept: the application asks before it lets the window go.
bool RunnerAlwaysHandles(UINT message) {
  switch (message) {
    case WM_DESTROY:
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
    case WM_DPICHANGED:
      return true;
    default:
      return false;
  }
}

}  // namespace

EngineWindow::EngineWindow(const BryndleEngineApi& engine, EngineProject project)
    : Win32Window(engine.monitor_dpi), engine_api_(engine), project_(std::move(project)) {}

EngineWindow::~EngineWindow() { ReleaseViewController(); }

bool EngineWindow::AfterCreate() {
  if (!Win32Window::AfterCreate()) return false;
  const RECT area = ClientArea();
  ReleaseViewController();
  const EngineProject::View project(project_);
  view_controller_ = engine_api_.create_view_controller(area.right - area.left,
                                                        area.bottom - area.top, project.Get());
  if (!view_controller_) return false;
  engine_ = engine_api_.view_controller_engine(view_controller_);
  BryndleView* view = engine_api_.view_controller_view(view_controller_);
  if (!engine_ || !view) return false;
  RegisterAllPlugins(engine_api_, engine_);
  const auto child = static_cast<HWND>(engine_api_.view_native_window(view));
  if (!child) return false;
  AttachChildView(child);
  return true;
}

void EngineWindow::BeforeDestroy() { ReleaseViewController(); }

void EngineWindow::ReleaseViewController() {
  if (!view_controller_) return;
  BryndleViewController* controller = view_controller_;
  view_controller_ = nullptr;
  engine_ = nullptr;
  engine_api_.destroy_view_controller(controller);
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (engine_) {
    intptr_t result = 0;
    if (engine_api_.handle_top_level_message(engine_, window, message, wparam, lparam, &result) &&
        !RunnerAlwaysHandles(message)) {
      return result;
    }
  }
  if (message == WM_FONTCHANGE && engine_) engine_api_.reload_system_fonts(engine_);
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

}  // namespace bryndle::runner
