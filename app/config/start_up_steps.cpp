#include "config/start_up_steps.h"

#include <QCoreApplication>
#include <QTimer>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "widget/snackbar_host.h"

namespace bryndle {

void StartUpSteps::exitAfterHandOver() {
  // Posted, so that it also ends the process when the event loop has not started yet.
  QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}

void StartUpSteps::registerWindowReady(bool hidden) {
  windowReadyRegistered_ = true;
  hidden_ = hidden;
}

void StartUpSteps::windowReady() {
  if (!windowReadyRegistered_ || !window_) return;
  if (!hidden_) window_->show();
}

void StartUpSteps::showSnackbar(QPointer<QWidget> page, QString text) {
  Logger(logger_names::init).warning(text);
  if (page) showSnackBar(page, text);
}

void StartUpSteps::showNotice(QPointer<QWidget> page, QString text) {
  if (page) showSnackBar(page, text, std::chrono::seconds(30));
}

}  // namespace bryndle
