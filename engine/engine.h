#pragma once

#include <QString>
#include <QStringList>

#include "engine/engine_abi.h"
#include "engine/engine_host.h"

namespace bryndle::engine {

// The Linux runner's use of the engine, through the same C interface as the Windows runner:
// the project on the program's data folder, a view controller at the window's size, the
// plug-ins registered under their names, then the view put into the window. The application
// library's entry runs once the event loop does.
class Engine {
 public:
  Engine(QWidget* window, PluginRegistry* plugins);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // The data folder beside the executable, never relative to the current folder, so that a
  // planted app.so in the working directory is never loaded.
  static QString dataFolder(const QString& executableDir);

  // Loads data/app.so and prepares its entry; false with errorString() when that fails.
  bool start(const QString& executableDir, const QStringList& arguments);
  QString errorString() const { return error_; }

 private:
  QWidget* window_;
  PluginRegistry* plugins_;
  BryndleViewController* controller_ = nullptr;
  QString error_;
};

}  // namespace bryndle::engine
