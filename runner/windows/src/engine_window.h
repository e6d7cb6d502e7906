/*
 * Ties the engine's lifetime to that of a top-level window.
 */
#pragma once

#include "engine/engine_abi.h"
#include "engine_project.h"
#include "win32_window.h"

namespace bryndle::runner {

// The main window, hosting the engine's view as its content.
class EngineWindow : public Win32Window {
 public:
  EngineWindow(const BryndleEngineApi& engine, EngineProject project);
  ~EngineWindow() override;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool AfterCreate() override;
  void BeforeDestroy() override;

 private:
  void ReleaseViewController();

  // Held by reference and still called in the destructor, so the table must outlive the window.
  const BryndleEngineApi& engine_api_;
  EngineProject project_;
  BryndleViewController* view_controller_ = nullptr;
  // Belongs to view_controller_ and is cleared with it.
  BryndleEngine* engine_ = nullptr;
};

}  // namespace bryndle::runner
