#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "provider/life_cycle_watcher.h"

namespace bryndle {

struct AppContext;
class HomePage;
class ShortcutWatcher;
class TrayWatcher;
class WindowWatcher;

// The root of everything the user sees: the one page stack with the home page as its first
// page, and the watchers of the life cycle and the keyboard around it. It keeps no state of
// its own; a change of theme, colours or texts is applied in place, so the stack survives.
class SkiffraApp : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    // Ctrl+Q on Linux: ends the program through its orderly teardown, with exit code 0.
    std::function<void()> exitApp;
    // Meta+W on macOS: the window-close handling. Without it the window is closed.
    std::function<void()> closeWindow;
  };

  // The application's own title, as task switchers name it.
  QString title() const;

  // `context` must outlive the root; its navigator and page table must exist.
  SkiffraApp(AppContext& context, Options options, QWidget* parent = nullptr);
  ~SkiffraApp() override;

  // What the life-cycle watcher's callback does with each state.
  void onLifecycleChange(AppLifecycleState state);
  // The paste shortcut: the clipboard into the selection, then the send tab.
  void paste();
  WindowWatcher* windowWatcher() const { return windowWatcher_; }

 private:
  AppContext& context_;
  Options options_;
  LifeCycleWatcher* lifeCycle_;
  ShortcutWatcher* shortcuts_;
  WindowWatcher* windowWatcher_;
  TrayWatcher* trayWatcher_;
};

}  // namespace bryndle
