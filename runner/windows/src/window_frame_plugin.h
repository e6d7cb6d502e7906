#pragma once

#include "engine/engine_abi.h"

namespace bryndle::runner {

inline constexpr char kWindowFramePluginName[] = "windowFrame";

// The window-frame plug-in, compiled into the runner: finds the main window by its class name,
// centres it on the monitor under the mouse cursor, and serves the table of window functions
// that the program exports for the application library.
extern "C" void WindowFramePluginRegister(BryndlePluginRegistrar* registrar);

}  // namespace bryndle::runner

extern "C" __declspec(dllexport) const BryndleWindowFrameFunctions* bryndle_window_frame_functions(
    void);
