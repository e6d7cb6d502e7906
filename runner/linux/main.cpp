#include <QApplication>

#include <cstdio>

#include "runner/linux/linux_program.h"

int main(int argc, char* argv[]) {
  // The library gets the arguments exactly as the process received them, before Qt takes
  // any of its own options out of argv.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(QString::fromLocal8Bit(argv[i]));

  QApplication application(argc, argv);
  bryndle::runner::nameApplication();
  bryndle::runner::LinuxProgram program;
  if (!program.start(QCoreApplication::applicationDirPath(), arguments)) {
    std::fprintf(stderr, "bryndle: %s\n", qPrintable(program.errorString()));
    return 1;
  }
  return application.exec();
}
