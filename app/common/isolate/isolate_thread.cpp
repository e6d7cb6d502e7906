/*
 * Carries one worker thread from building its objects to announcing its exit; a build that throws
 * a std::exception is logged and skips the event loop, yet the exit message still goes out.
 */
#include "common/isolate/isolate_thread.h"

#include <exception>

#include "common/util/logger.h"
#include "common/util/logger_names.h"

namespace bryndle {

IsolateThread::IsolateThread(QString name, Body body, RawSendPort exitPort)
    : name_(std::move(name)), body_(std::move(body)), exitPort_(std::move(exitPort)) {
  setObjectName(name_);
}

void IsolateThread::run() {
  std::shared_ptr<void> objects;
  try {
    objects = body_();
  } catch (const std::exception& error) {
    Logger(QString(logger_names::childIsolateMain))
        .severe(QStringLiteral("Could not start ") + name_, QString::fromUtf8(error.what()));
  }
  if (objects) exec();
  // Comes before the exit message, so the objects' destructors have finished by the time the main
  // thread hears of it.
  objects.reset();
  exitPort_.send(detail::IsolateExited{});
}

}  // namespace bryndle
