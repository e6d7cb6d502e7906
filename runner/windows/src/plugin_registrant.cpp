#include "plugin_registrant.h"

#include "plugin_table.h"
#include "window_frame_plugin.h"

namespace bryndle::runner {
namespace {

struct PluginEntry {
  const char* name;
  BryndlePluginRegisterFunction register_plugin;
};

// The window frame comes first: the others may already ask it for the main window.
constexpr PluginEntry kPlugins[] = {{kWindowFramePluginName, WindowFramePluginRegister},
#define BRYNDLE_PLUGIN(name, function) {name, function},
                                    BRYNDLE_LIBRARY_PLUGINS(BRYNDLE_PLUGIN)
#undef BRYNDLE_PLUGIN
};

}  // namespace

void RegisterAllPlugins(const BryndleEngineApi& api, BryndleEngine* engine) {
  for (const PluginEntry& plugin : kPlugins) {
    plugin.register_plugin(api.plugin_registrar(engine, plugin.name));
  }
}

}  // namespace bryndle::runner
