#include "config/init.h"

#include <QMainWindow>

#include "common/util/logger.h"

namespace bryndle {

int appMain(engine::EngineHost& host) {
  const bool verbose = host.arguments.contains(QStringLiteral("-v")) ||
                       host.arguments.contains(QStringLiteral("--verbose"));
  initLogger(verbose ? LogLevel::All : LogLevel::Info);
  Logger logger(QStringLiteral("Init"));
  logger.info(QStringLiteral("Starting"));
  if (host.window && !host.arguments.contains(QStringLiteral("--hidden"))) host.window->show();
  return 0;
}

}  // namespace bryndle
