/*
 * Connects to the running application's signals and passes what they report to one callback as the
 * program's own life-cycle states. The connections are made in the constructor, so the application
 * object must exist by then, or nothing is reported.
 */
#include "provider/life_cycle_watcher.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace bryndle {

AppLifecycleState lifecycleStateOf(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
      return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
      return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
      return AppLifecycleState::paused;
  }
  // Reached only by a value outside the four cases above.
  return AppLifecycleState::inactive;
}

LifeCycleWatcher::LifeCycleWatcher(Callback callback, QObject* parent)
    : QObject(parent), callback_(std::move(callback)) {
  // Under a plain QCoreApplication this cast gives null, and the quit signal below is the one
  // connection made.
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(application, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
              if (callback_) callback_(lifecycleStateOf(state));
            });
  }
  if (QCoreApplication* application = QCoreApplication::instance()) {
    connect(application, &QCoreApplication::aboutToQuit, this, [this] {
      if (callback_) callback_(AppLifecycleState::detached);
    });
  }
}

}  // namespace bryndle
