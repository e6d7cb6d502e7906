#include <QApplication>
#include <QMainWindow>

#include <cstdio>

#include "engine/engine.h"
#include "engine/plugin_registry.h"
#include "plugins/linux/linux_plugins.h"

int main(int argc, char* argv[]) {
  // The library gets the arguments exactly as the process received them, before Qt takes
  // any of its own options out of argv.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(QString::fromLocal8Bit(argv[i]));

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Bryndle"));
  QApplication::setApplicationVersion(QStringLiteral(BRYNDLE_VERSION));

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Bryndle"));
  window.resize(500, 600);

  // Every plug-in is registered, in its order, before the engine puts its view into the window.
  bryndle::plugins::LinuxPlugins linuxPlugins(&window);
  bryndle::engine::PluginRegistry plugins;
  linuxPlugins.registerAll(plugins);
  bryndle::engine::Engine engine(&window, &plugins);
  if (!engine.start(QCoreApplication::applicationDirPath(), arguments)) {
    std::fprintf(stderr, "bryndle: %s\n", qPrintable(engine.errorString()));
    return 1;
  }
  return application.exec();
}
