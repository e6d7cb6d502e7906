// A stand-in for the application library: records what the engine hands its entry.
#include <QMainWindow>

#include "engine/engine_host.h"
#include "engine/plugin_registry.h"
#include "engine/recorded_entry.h"

namespace {

// One record per loaded library, kept between calls until the test resets it through the accessor
// below.
bryndle::engine::test::RecordedEntry recorded;

}  // namespace

extern "C" Q_DECL_EXPORT int bryndle_app_main(bryndle::engine::EngineHost* host) {
  ++recorded.calls;
  recorded.arguments = host->arguments;
  recorded.window = host->window;
  auto* mainWindow = qobject_cast<QMainWindow*>(host->window);
  // A window that is null or no QMainWindow makes the cast null and counts as having no view.
  recorded.viewAttached = mainWindow && mainWindow->centralWidget();
  // The plugins are those of the latest call, while calls adds up.
  recorded.plugins.clear();
  if (host->plugins) {
    for (const QString& name : host->plugins->registrationOrder()) {
      recorded.plugins.emplace_back(name, host->plugins->plugin(name));
    }
  }
  return recorded.fail ? 1 : 0;
}

extern "C" Q_DECL_EXPORT bryndle::engine::test::RecordedEntry* bryndle_test_recorded_entry() {
  return &recorded;
}
