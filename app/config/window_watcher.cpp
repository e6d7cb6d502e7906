/*
 * Follows the main window's events to save its placement, to keep the sleep flag in step with
 * minimising and restoring, and to decide whether a close hides the window or ends the program.
 * Moves and resizes pass through a single-shot timer to `storePlacement`; a close request goes to
 * `handleClose`, which saves first and then acts on the settings. The tray's signals are served by
 * a second class that shares the same context and exit callback pattern. Each class connects
 * nothing when its plug-in is absent.
 */
#include "config/window_watcher.h"

#include <QGuiApplication>
#include <QPointer>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/traced_error.h"
#include "config/tray_helper.h"
#include "provider/app_context.h"
#include "provider/window_dimensions_controller.h"

namespace bryndle {
namespace {

Logger windowLogger() { return Logger(QStringLiteral("WindowWatcher")); }

}  // namespace

WindowWatcher::WindowWatcher(AppContext& context, Options options, QObject* parent)
    : QObject(parent), context_(context), options_(std::move(options)) {
  storeTimer_.setSingleShot(true);
  storeTimer_.setInterval(kStoreIntervalMs);
  connect(&storeTimer_, &QTimer::timeout, this, [this] { storePlacement(); });
  plugins::WindowManagerPlugin* windowManager = context_.plugins.windowManager;
  // Without a window manager `controller_` stays null, which turns the placement methods into
  // no-ops; `closeWindow` can still be called and goes on to the tray or exit step.
  if (!windowManager) return;
  if (context_.persistence) {
    controller_ = std::make_unique<WindowDimensionsController>(*context_.persistence,
                                                               context_.plugins.screenInfo);
  }
  connect(windowManager, &plugins::WindowManagerPlugin::closeRequested, this,
          &WindowWatcher::closeWindow);
  connect(windowManager, &plugins::WindowManagerPlugin::moved, this,
          &WindowWatcher::schedulePlacement);
  connect(windowManager, &plugins::WindowManagerPlugin::resized, this,
          &WindowWatcher::schedulePlacement);
  connect(windowManager, &plugins::WindowManagerPlugin::minimized, this,
          [this] { context_.sleep.setState(true); });
  connect(windowManager, &plugins::WindowManagerPlugin::restored, this,
          [this] { context_.sleep.setState(false); });
  // Close is intercepted only once the first frame is up; a window that starts in the tray
  // gets it when it is first shown.
  if (windowManager->isVisible()) {
    // Posted to the event loop, so it runs after the constructor has returned and not within it.
    QTimer::singleShot(0, this, &WindowWatcher::onFirstFrame);
  } else {
    // `shown` can come many times, once for each return from the tray; the flag keeps later ones
    // from arming the interception again.
    connect(windowManager, &plugins::WindowManagerPlugin::shown, this, [this] {
      if (!interceptsClose_) QTimer::singleShot(0, this, &WindowWatcher::onFirstFrame);
    });
  }
  // A logout asks every program to end: the close handling must not keep this one.
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Qt emits this when the session manager asks programs to save their data. The flag is cleared
    // along with the plug-in's setting so that the two agree.
    connect(application, &QGuiApplication::commitDataRequest, this, [this] {
      if (context_.plugins.windowManager) context_.plugins.windowManager->setPreventClose(false);
      interceptsClose_ = false;
    });
  }
}

WindowWatcher::~WindowWatcher() = default;

// May be called repeatedly: once `interceptsClose_` is set it returns at once. The flag is set
// only after `setPreventClose` succeeded, so a throw leaves it false.
void WindowWatcher::onFirstFrame() {
  if (interceptsClose_ || !checkPlatformIsDesktop(options_.environment)) return;
  try {
    context_.plugins.windowManager->setPreventClose(true);
    interceptsClose_ = true;
    // Closing the last dialog, or the window itself while it sits in the tray, must not end
    // the program; the close handling ends it when it should.
    QGuiApplication::setQuitOnLastWindowClosed(false);
  } catch (const std::exception& error) {
    windowLogger().warning(QStringLiteral("Failed to set prevent close"),
                           QString::fromUtf8(error.what()));
  }
}

void WindowWatcher::schedulePlacement() {
  if (!controller_) return;
  // A running timer is not restarted, so a long drag is saved at intervals and not only when it
  // ends. Ten moves within one interval lead to one write, with the geometry read when the timer
  // fires.
  if (!storeTimer_.isActive()) storeTimer_.start();
}

// Saves a waiting placement now instead of at the timeout; with no timer running there is nothing
// new to save. The task is not awaited, so the write may still be under way on return.
void WindowWatcher::flushPlacement() {
  if (!storeTimer_.isActive()) return;
  storeTimer_.stop();
  storePlacement();
}

QCoro::Task<> WindowWatcher::storePlacement() {
  plugins::WindowManagerPlugin* windowManager = context_.plugins.windowManager;
  if (!controller_ || !windowManager) co_return;
  const QRect geometry = windowManager->geometry();
  std::optional<QString> failure;
  // Nobody awaits this task, so a failure has to be caught and logged here or it would go
  // unnoticed.
  try {
    // The position only where it is on the screens; the size always.
    if (controller_->isInScreenBounds(geometry.topLeft())) {
      co_await controller_->storeDimensions(geometry.topLeft(), geometry.size());
    } else {
      co_await controller_->storeSize(geometry.size());
    }
  } catch (...) {
    failure = currentExceptionText();
  }
  if (failure)
    windowLogger().warning(QStringLiteral("Failed to store the window placement"), *failure);
}

void WindowWatcher::closeWindow() { handleClose(); }

// Saves the placement, then hides to the tray or exits. A failed save is only logged and does not
// stop the close.
QCoro::Task<> WindowWatcher::handleClose() {
  QPointer<WindowWatcher> self(this);
  // The placement is stored just below, so a write still waiting on the timer is dropped.
  storeTimer_.stop();
  plugins::WindowManagerPlugin* windowManager = context_.plugins.windowManager;
  if (controller_ && windowManager) {
    const QRect geometry = windowManager->geometry();
    std::optional<QString> failure;
    try {
      co_await controller_->storeDimensions(geometry.topLeft(), geometry.size());
    } catch (...) {
      failure = currentExceptionText();
    }
    if (failure)
      windowLogger().warning(QStringLiteral("Failed to store the window placement"), *failure);
    // The watcher can be destroyed while the save is suspended; members must not be touched before
    // this check.
    if (!self) co_return;
  }
  if (!checkPlatformIsDesktop(options_.environment)) co_return;
  std::optional<QString> failure;
  try {
    // Read after the save, so a setting changed meanwhile counts. Without settings the close ends
    // the program.
    const bool toTray = context_.settings && context_.settings->state().minimizeToTray;
    if (toTray) {
      hideToTray(context_.plugins.windowManager, context_.plugins.tray, context_.sleep);
    } else {
      destroyTray(context_.plugins.tray, options_.environment);
      if (options_.exitApp) options_.exitApp();
    }
  } catch (...) {
    failure = currentExceptionText();
  }
  if (failure) windowLogger().warning(QStringLiteral("Failed to close window"), *failure);
  // Reached after a failure in the step above too, but not on platforms other than desktop, which
  // returned earlier.
  Q_EMIT closeHandled();
}

TrayWatcher::TrayWatcher(AppContext& context, std::function<void()> exitApp, QObject* parent)
    : QObject(parent), context_(context), exitApp_(std::move(exitApp)) {
  plugins::TrayPlugin* tray = context_.plugins.tray;
  if (!tray) return;
  connect(tray, &plugins::TrayPlugin::activated, this,
          [this] { showFromTray(context_.plugins.windowManager, context_.sleep); });
  connect(tray, &plugins::TrayPlugin::menuEntryChosen, this, [this](const QString& key) {
    const std::optional<TrayEntry> entry = trayEntryOfKey(key);
    // A key that belongs to no entry is ignored.
    if (!entry) return;
    switch (*entry) {
      case TrayEntry::open:
        showFromTray(context_.plugins.windowManager, context_.sleep);
        break;
      case TrayEntry::close:
        // Goes straight to the exit callback, past `handleClose`: this entry ends the program even
        // when `minimizeToTray` is on, where closing the window would only hide it.
        if (exitApp_) exitApp_();
        break;
    }
  });
}

}  // namespace bryndle
