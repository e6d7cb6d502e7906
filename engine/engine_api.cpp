#include "engine/engine_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "engine/engine_host.h"
#include "engine/plugin_registry.h"

struct BryndlePluginRegistrar {
  bryndle::engine::PluginRegistry* registry;
  QString name;
};

struct BryndleEngine {
  bryndle::engine::PluginRegistry registry;
  std::map<std::string, std::unique_ptr<BryndlePluginRegistrar>> registrars;
};

struct BryndleView {
  QPointer<QWidget> widget;
};

struct BryndleViewController {
  QLibrary library;
  bryndle::engine::AppEntry entry = nullptr;
  bryndle::engine::EngineHost host;
  BryndleEngine engine;
  BryndleView view;
  // Ends with the controller, so that an entry still queued never runs on a released one.
  std::unique_ptr<QObject> lifetime = std::make_unique<QObject>();
};

namespace bryndle::engine {
namespace {

QString textOf(const BryndleText& text) {
  return QString::fromUtf8(text.data, static_cast<qsizetype>(text.size));
}

void runEntry(BryndleViewController* controller) {
  // The application works the window the view was put into.
  controller->host.window = controller->view.widget ? controller->view.widget->window() : nullptr;
  controller->host.plugins = &controller->engine.registry;
  if (controller->entry(&controller->host) != 0) {
    std::fputs("bryndle: The application library failed to start\n", stderr);
    QCoreApplication::exit(1);
  }
}

BryndleViewController* createViewController(int32_t width, int32_t height,
                                            const BryndleEngineProject* project) {
  auto controller = std::make_unique<BryndleViewController>();
  const QString path = textOf(project->app_library_path);
  // Only an absolute path names exactly our library; a relative one would be looked up in the
  // current folder or the library path.
  if (!QDir::isAbsolutePath(path)) {
    std::fputs("bryndle: Refusing to load the application library from a relative path\n", stderr);
    return nullptr;
  }
  controller->library.setFileName(path);
  if (!controller->library.load()) {
    std::fprintf(stderr, "bryndle: %s\n", qPrintable(controller->library.errorString()));
    return nullptr;
  }
  controller->entry = reinterpret_cast<AppEntry>(controller->library.resolve(kAppEntrySymbol));
  if (!controller->entry) {
    std::fprintf(stderr, "bryndle: %s\n", qPrintable(controller->library.errorString()));
    return nullptr;
  }
  for (size_t i = 0; i < project->argument_count; ++i) {
    controller->host.arguments.push_back(textOf(project->arguments[i]));
  }
  controller->view.widget = new QWidget;
  controller->view.widget->resize(width, height);
  // The entry runs once the event loop does: by then the runner has registered the plug-ins
  // and put the view into its window.
  BryndleViewController* raw = controller.get();
  QTimer::singleShot(0, controller->lifetime.get(), [raw] { runEntry(raw); });
  return controller.release();
}

void destroyViewController(BryndleViewController* controller) {
  if (!controller) return;
  // The application may have replaced the view inside the window, which then deleted it.
  delete controller->view.widget.data();
  delete controller;
}

BryndleEngine* viewControllerEngine(BryndleViewController* controller) {
  return &controller->engine;
}

BryndleView* viewControllerView(BryndleViewController* controller) {
  return controller->view.widget ? &controller->view : nullptr;
}

void* viewNativeWindow(BryndleView* view) { return view->widget.data(); }

int handleTopLevelMessage(BryndleEngine*, void*, uint32_t, uintptr_t, intptr_t, intptr_t*) {
  // Qt delivers the window's events to the application's widgets itself.
  return 0;
}

void reloadSystemFonts(BryndleEngine*) {}

uint32_t monitorDpi(void*) { return 96; }

BryndlePluginRegistrar* pluginRegistrar(BryndleEngine* engine, const char* name) {
  auto& registrar = engine->registrars[name];
  if (!registrar) {
    registrar.reset(new BryndlePluginRegistrar{&engine->registry, QString::fromUtf8(name)});
  }
  return registrar.get();
}

void resyncOutputStreams() {}

constexpr BryndleEngineApi kApi = {
    BRYNDLE_ENGINE_ABI_VERSION,
    sizeof(BryndleEngineApi),
    createViewController,
    destroyViewController,
    viewControllerEngine,
    viewControllerView,
    viewNativeWindow,
    handleTopLevelMessage,
    reloadSystemFonts,
    monitorDpi,
    pluginRegistrar,
    resyncOutputStreams,
};

}  // namespace

const BryndleEngineApi* engineApi() { return &kApi; }

void registerPlugin(BryndlePluginRegistrar* registrar, QObject* plugin) {
  registrar->registry->registerPlugin(registrar->name, plugin);
}

}  // namespace bryndle::engine

extern "C" Q_DECL_EXPORT const BryndleEngineApi* bryndle_engine_api(uint32_t version) {
  return version == BRYNDLE_ENGINE_ABI_VERSION ? bryndle::engine::engineApi() : nullptr;
}
