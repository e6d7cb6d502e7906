#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "engine/engine.h"
#include "engine/plugin_registry.h"
#include "plugins/linux/linux_plugins.h"

namespace bryndle::runner {

// The application's names, which the settings folder and the window title are derived from;
// set once the QApplication exists and before anything reads them.
void nameApplication();

// The program on Linux: the main window, every desktop plug-in registered in its order, and
// the engine that loads the application library from the program's data folder into the
// window. `bryndle` is this and the event loop; whole-program test drivers start the very same.
class LinuxProgram {
 public:
  LinuxProgram();
  LinuxProgram(const LinuxProgram&) = delete;
  LinuxProgram& operator=(const LinuxProgram&) = delete;

  // `programDir` holds the program and its data folder; `arguments` are the program's own,
  // without its name. False with errorString() when the library cannot be loaded. The
  // application's start-up runs once the event loop does.
  bool start(const QString& programDir, const QStringList& arguments);
  QString errorString() const { return engine_.errorString(); }
  QMainWindow& window() { return window_; }

 private:
  // Declared in the order they are needed: the engine goes first, the window last.
  QMainWindow window_;
  plugins::LinuxPlugins linuxPlugins_;
  engine::PluginRegistry plugins_;
  engine::Engine engine_;
};

}  // namespace bryndle::runner
