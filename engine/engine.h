#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

#include "engine/engine_host.h"

namespace bryndle::engine {

// The small engine layer: loads the application library from the program's own data folder
// and runs its entry inside the runner's window.
class Engine {
 public:
  Engine(QWidget* window, PluginRegistry* plugins);

  // The library's path: data/app.so beside the executable, never relative to the current
  // folder, so that a planted app.so in the working directory is never loaded.
  static QString libraryPath(const QString& executableDir);

  // Loads the library and calls its entry; false with errorString() when that fails.
  bool start(const QString& executableDir, const QStringList& arguments);
  QString errorString() const { return error_; }

 private:
  EngineHost host_;
  QLibrary library_;
  QString error_;
};

}  // namespace bryndle::engine
