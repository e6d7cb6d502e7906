#ifndef BRYNDLE_ENGINE_ABI_H
#define BRYNDLE_ENGINE_ABI_H

/*
 * The C interface between a runner and the UI engine. The Windows runner is built by another
 * compiler than the engine, so only C types cross: texts are UTF-8 with an explicit size,
 * window handles and message parameters travel as pointer-sized integers. Nothing allocated on
 * one side is freed by the other; the engine owns what its calls hand out until the view
 * controller is destroyed.
 *
 * A runner loads the engine library by absolute path, looks up BRYNDLE_ENGINE_API_SYMBOL and
 * calls it with the version it was built for; a null answer means the engine does not speak it.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRYNDLE_ENGINE_ABI_VERSION 1u
#define BRYNDLE_ENGINE_API_SYMBOL "bryndle_engine_api"

/* A UTF-8 text: exactly `size` bytes, no terminator counted, none required. */
typedef struct BryndleText {
  const char* data;
  size_t size;
} BryndleText;

/* What the engine runs: absolute paths inside the program's data folder, the entry point (an
 * empty text for the default one) and the arguments handed to it, in order. */
typedef struct BryndleEngineProject {
  BryndleText assets_path;
  BryndleText unicode_data_path;
  BryndleText app_library_path;
  BryndleText entry_point;
  size_t argument_count;
  const BryndleText* arguments;
} BryndleEngineProject;

typedef struct BryndleViewController BryndleViewController;
typedef struct BryndleEngine BryndleEngine;
typedef struct BryndleView BryndleView;
typedef struct BryndlePluginRegistrar BryndlePluginRegistrar;

/* A plug-in's registration function, given the registrar the engine handed out for its name. */
typedef void (*BryndlePluginRegisterFunction)(BryndlePluginRegistrar* registrar);

typedef struct BryndleEngineApi {
  uint32_t abi_version;
  /* sizeof(BryndleEngineApi) as the engine was built; later versions only append. */
  uint32_t struct_size;

  /* Creates the view at this size (physical pixels) and starts the project's entry point in it;
   * null when the engine cannot start. The project is copied. */
  BryndleViewController* (*create_view_controller)(int32_t width, int32_t height,
                                                   const BryndleEngineProject* project);
  /* Releases the controller together with its engine and view. Null is ignored. */
  void (*destroy_view_controller)(BryndleViewController* controller);
  BryndleEngine* (*view_controller_engine)(BryndleViewController* controller);
  BryndleView* (*view_controller_view)(BryndleViewController* controller);
  /* The view's native window: an HWND on Windows, the view's QWidget on Linux. */
  void* (*view_native_window)(BryndleView* view);

  /* Offers a message of the top-level window to the engine. Non-zero when the engine handled
   * it, with the message result in *result. */
  int (*handle_top_level_message)(BryndleEngine* engine, void* window, uint32_t message,
                                  uintptr_t wparam, intptr_t lparam, intptr_t* result);
  void (*reload_system_fonts)(BryndleEngine* engine);
  /* The DPI of a monitor (an HMONITOR on Windows); 96 when it cannot be told. */
  uint32_t (*monitor_dpi)(void* monitor);

  /* The registrar for a plug-in's registration name (UTF-8, terminated); never null for a
   * live engine. */
  BryndlePluginRegistrar* (*plugin_registrar)(BryndleEngine* engine, const char* plugin_name);

  /* Re-attaches the engine's own output streams after the process got a new console. */
  void (*resync_output_streams)(void);
} BryndleEngineApi;

typedef const BryndleEngineApi* (*BryndleEngineApiEntry)(uint32_t abi_version);

/* The window-frame functions that the Windows runner exports under
 * BRYNDLE_WINDOW_FRAME_SYMBOL; the application library looks the symbol up in the running
 * program to work the main window. Window handles are HWNDs. */
#define BRYNDLE_WINDOW_FRAME_SYMBOL "bryndle_window_frame_functions"

typedef struct BryndleWindowFrameFunctions {
  uint32_t struct_size;
  /* The main window, null while none exists. */
  void* (*main_window)(void);
  /* Moves the window with the mouse while its left button stays down, as a drag on the title
   * bar would. */
  void (*begin_drag)(void* window);
  /* Centres the window in the work area of the monitor under the mouse cursor. */
  void (*centre_on_cursor_monitor)(void* window);
} BryndleWindowFrameFunctions;

typedef const BryndleWindowFrameFunctions* (*BryndleWindowFrameEntry)(void);

#ifdef __cplusplus
}
#endif

#endif
