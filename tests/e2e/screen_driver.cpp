// Runs the real program in this process (its plug-ins, its start-up, the settings folder of
// XDG_CONFIG_HOME) and drives its screens through a scenario of steps, as a user would.
//
//   screen_driver --program PATH/bryndle --scenario FILE [--set NAME=VALUE]...
//                 [--step-timeout SECONDS] [--screenshots DIR] [-- PROGRAM ARGUMENTS...]
//
// Exit code 0 when every step passed, 1 when one failed (the message says which and what the
// screen showed instead), 2 for bad usage.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "runner/linux/linux_program.h"
#include "screen_scenario.h"

namespace {

struct DriverOptions {
  QString program;
  QString scenario;
  QMap<QString, QString> variables;
  bryndle::e2e::ScenarioRun::Options run;
  QStringList programArguments;
};

int usage(const char* why) {
  std::fprintf(stderr,
               "screen_driver: %s\nusage: screen_driver --program PATH --scenario FILE [--set "
               "NAME=VALUE]... "
               "[--step-timeout SECONDS] [--screenshots DIR] [-- PROGRAM ARGUMENTS...]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  DriverOptions options;
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    const bool hasValue = i + 1 < argc;
    if (argument == QLatin1String("--")) {
      for (++i; i < argc; ++i) options.programArguments << QString::fromLocal8Bit(argv[i]);
    } else if (argument == QLatin1String("--program") && hasValue) {
      options.program = QString::fromLocal8Bit(argv[++i]);
    } else if (argument == QLatin1String("--scenario") && hasValue) {
      options.scenario = QString::fromLocal8Bit(argv[++i]);
    } else if (argument == QLatin1String("--set") && hasValue) {
      const QString pair = QString::fromLocal8Bit(argv[++i]);
      const qsizetype equals = pair.indexOf(QLatin1Char('='));
      if (equals <= 0) return usage("--set needs NAME=VALUE");
      options.variables.insert(pair.left(equals), pair.mid(equals + 1));
    } else if (argument == QLatin1String("--step-timeout") && hasValue) {
      bool ok = false;
      options.run.stepTimeoutMs = QString::fromLocal8Bit(argv[++i]).toInt(&ok) * 1000;
      if (!ok || options.run.stepTimeoutMs <= 0)
        return usage("--step-timeout needs a number of seconds");
    } else if (argument == QLatin1String("--screenshots") && hasValue) {
      options.run.screenshotDir = QString::fromLocal8Bit(argv[++i]);
    } else {
      return usage("unknown argument");
    }
  }
  if (options.program.isEmpty() || options.scenario.isEmpty())
    return usage("--program and --scenario are needed");

  QFile scenarioFile(options.scenario);
  if (!scenarioFile.open(QIODevice::ReadOnly)) return usage("cannot read the scenario");
  QString error;
  auto steps = bryndle::e2e::parseScenario(QString::fromUtf8(scenarioFile.readAll()),
                                           options.variables, &error);
  if (!steps) {
    std::fprintf(stderr, "screen_driver: %s: %s\n", qPrintable(options.scenario),
                 qPrintable(error));
    return 2;
  }

  QApplication application(argc, argv);
  bryndle::runner::nameApplication();
  bryndle::runner::LinuxProgram program;
  if (!program.start(QFileInfo(options.program).absolutePath(), options.programArguments)) {
    std::fprintf(stderr, "screen_driver: %s\n", qPrintable(program.errorString()));
    return 1;
  }

  bool scenarioEnded = false;
  bool passed = false;
  bryndle::e2e::ScenarioRun run(std::move(*steps), options.run, [&](bool ok, QString message) {
    scenarioEnded = true;
    passed = ok;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    // The program's own orderly teardown, as Ctrl+Q would run it.
    QCoreApplication::exit(ok ? 0 : 1);
  });
  // The steps begin once the program's start-up is under way.
  QTimer::singleShot(0, &application, [&run] { run.start(); });
  const int code = application.exec();
  if (!scenarioEnded) {
    std::fprintf(stderr, "screen_driver: the program ended (code %d) before the scenario did\n",
                 code);
    return 1;
  }
  return passed ? 0 : 1;
}
