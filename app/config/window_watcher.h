#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "util/platform.h"

namespace bryndle {

struct AppContext;
class WindowDimensionsController;

// Keeps the window in step with what the user and the desktop do: intercepts the close
// button once the first frame is up (close hides into the tray or ends the program, by the
// minimise-to-tray setting), remembers the placement and keeps the asleep flag.
//
// Moves and resizes are written coalesced, at most once per kStoreIntervalMs, and always
// with the placement the window has when the write happens, so the final one is stored.
class WindowWatcher : public QObject {
  Q_OBJECT
 public:
  static constexpr int kStoreIntervalMs = 600;

  struct Options {
    // Ends the program the orderly way, with exit code 0.
    std::function<void()> exitApp;
    PlatformEnvironment environment = PlatformEnvironment::current();
  };

  // Without the window-management plug-in it does nothing. `context` must outlive it.
  WindowWatcher(AppContext& context, Options options, QObject* parent = nullptr);
  ~WindowWatcher() override;

  // The close handling: stores the placement, then hides into the tray or ends the program.
  void closeWindow();
  // Writes a pending placement now.
  void flushPlacement();
  bool hasPendingPlacement() const { return storeTimer_.isActive(); }
  bool interceptsClose() const { return interceptsClose_; }

 Q_SIGNALS:
  // The close handling ran to its end (the window hidden, or the program told to end).
  void closeHandled();

 private:
  void onFirstFrame();
  void schedulePlacement();
  QCoro::Task<> storePlacement();
  QCoro::Task<> handleClose();

  AppContext& context_;
  Options options_;
  std::unique_ptr<WindowDimensionsController> controller_;
  QTimer storeTimer_;
  bool interceptsClose_ = false;
};

// Answers the tray icon: a click or "Open" shows the window from the tray, "Exit" ends the
// program the orderly way (the placement is not stored then).
class TrayWatcher : public QObject {
  Q_OBJECT
 public:
  TrayWatcher(AppContext& context, std::function<void()> exitApp, QObject* parent = nullptr);

 private:
  AppContext& context_;
  std::function<void()> exitApp_;
};

}  // namespace bryndle
