/*
 * Brings up the UI engine through its table of C functions and puts the resulting view into the
 * given window. start() describes the project, creates the controller, registers the plug-ins and
 * attaches the view, in that order, because the application's entry is queued on the event loop
 * and reads the registry and the view's window when it runs. The window and the registry are
 * borrowed; the controller is released by the destructor.
 */
#include "engine/engine.h"

#include <QDir>
#include <QMainWindow>

#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "engine/plugin_registry.h"

namespace bryndle::engine {
namespace {

// The result only points into the byte array, which must therefore outlive it and stay unchanged;
// a temporary would leave it dangling.
BryndleText textOf(const QByteArray& text) {
  return BryndleText{text.constData(), static_cast<size_t>(text.size())};
}

}  // namespace

Engine::Engine(QWidget* window, PluginRegistry* plugins) : window_(window), plugins_(plugins) {}

// The controller is null when start() was not called or failed, which the destroy function
// accepts.
Engine::~Engine() { engineApi()->destroy_view_controller(controller_); }

QString Engine::dataFolder(const QString& executableDir) {
  return QDir(executableDir).absoluteFilePath(QStringLiteral("data"));
}

bool Engine::start(const QString& executableDir, const QStringList& arguments) {
  const BryndleEngineApi& api = *engineApi();
  const QString data = dataFolder(executableDir);
  const QByteArray assets = (data + QStringLiteral("/assets")).toUtf8();
  const QByteArray unicodeData = (data + QStringLiteral("/icudtl.dat")).toUtf8();
  const QByteArray appLibrary = (data + QStringLiteral("/app.so")).toUtf8();
  // The first vector owns the bytes and the second points at them, so both must last until
  // create_view_controller has copied the project.
  std::vector<QByteArray> utf8Arguments;
  std::vector<BryndleText> argumentTexts;
  utf8Arguments.reserve(arguments.size());
  for (const QString& argument : arguments) utf8Arguments.push_back(argument.toUtf8());
  for (const QByteArray& argument : utf8Arguments) argumentTexts.push_back(textOf(argument));
  const BryndleEngineProject project{textOf(assets),       textOf(unicodeData),
                                     textOf(appLibrary),   BryndleText{"", 0},
                                     argumentTexts.size(), argumentTexts.data()};

  controller_ = api.create_view_controller(window_->width(), window_->height(), &project);
  if (!controller_) {
    error_ = QStringLiteral("The engine could not load the application library");
    return false;
  }
  BryndleEngine* engine = api.view_controller_engine(controller_);
  if (plugins_) {
    for (const QString& name : plugins_->registrationOrder()) {
      registerPlugin(api.plugin_registrar(engine, name.toUtf8().constData()),
                     plugins_->plugin(name));
    }
  }
  auto* view = static_cast<QWidget*>(api.view_native_window(api.view_controller_view(controller_)));
  // Either way the window becomes the view's Qt parent and deletes it with its other children; a
  // main window also keeps it fitted to its central area.
  if (auto* mainWindow = qobject_cast<QMainWindow*>(window_)) {
    mainWindow->setCentralWidget(view);
  } else {
    view->setParent(window_);
  }
  return true;
}

}  // namespace bryndle::engine
