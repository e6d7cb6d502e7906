#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "util/platform.h"

namespace bryndle {

// What a key combination asks for.
enum class ShortcutIntent {
  activate,     // Select: the focused control
  exitApp,      // Ctrl+Q, Linux only
  closeWindow,  // Meta+W, macOS only
  popPage,      // Esc
  paste,        // Ctrl+V or Meta+V
};

// The bindings of the platform, looked up in their order of registration.
std::optional<ShortcutIntent> shortcutIntentFor(int key, Qt::KeyboardModifiers modifiers,
                                                TargetPlatform platform);

// Whether the Meta key that the keyboard reports is stale (macOS can report a Meta key as
// still held after the window lost focus while it was down). `pressed` is the keys held now,
// first pressed first; `metaSeenFirst` is the process-wide flag, initially false.
bool metaKeyIsStale(const std::vector<int>& pressed, bool& metaSeenFirst);

// The keyboard's shortcuts of the root, above the page stack. It watches the key presses of
// the root's own window: a popup or a dialog (a window of its own) takes its keys first, and
// the paste shortcut yields to a focused text field. The platform is read at every key, so
// tests switch it with ScopedPlatformOverride.
class ShortcutWatcher : public QObject {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> exitApp;
    std::function<void()> closeWindow;
    std::function<void()> popPage;
    std::function<void()> paste;
  };

  ShortcutWatcher(QWidget* root, Actions actions, QObject* parent = nullptr);
  ~ShortcutWatcher() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool handle(ShortcutIntent intent);

  QPointer<QWidget> root_;
  Actions actions_;
  std::vector<int> pressed_;
};

}  // namespace bryndle
