#include "engine/engine.h"

#include <QDir>

namespace bryndle::engine {

Engine::Engine(QWidget* window, PluginRegistry* plugins) {
  host_.window = window;
  host_.plugins = plugins;
}

QString Engine::libraryPath(const QString& executableDir) {
  return QDir(executableDir).absoluteFilePath(QStringLiteral("data/app.so"));
}

bool Engine::start(const QString& executableDir, const QStringList& arguments) {
  const QString path = libraryPath(executableDir);
  if (!QDir::isAbsolutePath(path)) {
    error_ = QStringLiteral("Refusing to load the application library from a relative path");
    return false;
  }
  library_.setFileName(path);
  if (!library_.load()) {
    error_ = library_.errorString();
    return false;
  }
  auto entry = reinterpret_cast<AppEntry>(library_.resolve(kAppEntrySymbol));
  if (!entry) {
    error_ = library_.errorString();
    return false;
  }
  host_.arguments = arguments;
  if (entry(&host_) != 0) {
    error_ = QStringLiteral("The application library failed to start");
    return false;
  }
  return true;
}

}  // namespace bryndle::engine
