#pragma once

// What the engine hands to the application library's entry. Both sides are built by the
// same compiler from this one header, so plain C++ types may cross.

#include <QStringList>

class QWidget;

namespace bryndle::engine {

class PluginRegistry;

struct EngineHost {
  // The program's arguments without the program name, as the process received them.
  QStringList arguments;
  // The main window, owned by the runner for the life of the process.
  QWidget* window = nullptr;
  // The desktop plug-ins the runner registered before the view was attached.
  PluginRegistry* plugins = nullptr;
};

// The library's entry: returns 0 once the first screen runs (or the error screen does),
// non-zero when it could not start at all. Looked up by this name.
using AppEntry = int (*)(EngineHost* host);
inline constexpr const char* kAppEntrySymbol = "bryndle_app_main";

}  // namespace bryndle::engine
