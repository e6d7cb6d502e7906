#include "runner/linux/linux_program.h"

#include <QApplication>

namespace bryndle::runner {

void nameApplication() {
  QApplication::setApplicationName(QStringLiteral("Bryndle"));
  QApplication::setApplicationVersion(QStringLiteral(BRYNDLE_VERSION));
}

LinuxProgram::LinuxProgram() : linuxPlugins_(&window_), engine_(&window_, &plugins_) {
  window_.setWindowTitle(QStringLiteral("Bryndle"));
  window_.resize(500, 600);
}

bool LinuxProgram::start(const QString& programDir, const QStringList& arguments) {
  // Every plug-in is registered, in its order, before the engine puts its view into the window.
  linuxPlugins_.registerAll(plugins_);
  return engine_.start(programDir, arguments);
}

}  // namespace bryndle::runner
