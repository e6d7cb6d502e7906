#include "config/shortcut_watcher.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace bryndle {
namespace {

bool isMetaKey(int key) {
  return key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// Once a Meta key was once the first key held, the flag stays for the life of the process.
bool metaSeenFirstFlag = false;

bool isTextField(const QWidget* widget) {
  if (!widget) return false;
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
      qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
    return true;
  return widget->testAttribute(Qt::WA_InputMethodEnabled);
}

}  // namespace

std::optional<ShortcutIntent> shortcutIntentFor(int key, Qt::KeyboardModifiers modifiers,
                                                TargetPlatform platform) {
  // Keypad and the shift-free forms count alike; only these modifiers decide.
  const Qt::KeyboardModifiers held =
      modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier);
  if (key == Qt::Key_Select && held == Qt::NoModifier) return ShortcutIntent::activate;
  if (key == Qt::Key_Q && held == Qt::ControlModifier && platform == TargetPlatform::Linux)
    return ShortcutIntent::exitApp;
  if (key == Qt::Key_W && held == Qt::MetaModifier && platform == TargetPlatform::MacOS)
    return ShortcutIntent::closeWindow;
  if (key == Qt::Key_Escape && held == Qt::NoModifier) return ShortcutIntent::popPage;
  if (key == Qt::Key_V && (held == Qt::ControlModifier || held == Qt::MetaModifier))
    return ShortcutIntent::paste;
  return std::nullopt;
}

bool metaKeyIsStale(const std::vector<int>& pressed, bool& metaSeenFirst) {
  if (!metaSeenFirst) {
    if (!pressed.empty() && isMetaKey(pressed.front())) metaSeenFirst = true;
    return false;
  }
  return !pressed.empty() && isMetaKey(pressed.back());
}

ShortcutWatcher::ShortcutWatcher(QWidget* root, Actions actions, QObject* parent)
    : QObject(parent), root_(root), actions_(std::move(actions)) {
  if (QCoreApplication* application = QCoreApplication::instance())
    application->installEventFilter(this);
}

ShortcutWatcher::~ShortcutWatcher() {
  if (QCoreApplication* application = QCoreApplication::instance())
    application->removeEventFilter(this);
}

bool ShortcutWatcher::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  auto* target = qobject_cast<QWidget*>(watched);
  // Only keys of the root's own window, dialogs and sheets included (they are drawn inside
  // it): Esc there is the user's pop of the dialog. Other windows keep their keys.
  if (!root_ || !target || target->window() != root_->window()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // A key that nobody takes travels up to the parents, and comes by here again: every
  // decision below gives the same answer each time, and a handled key stops there.
  if (type == QEvent::KeyRelease) {
    if (!key->isAutoRepeat()) std::erase(pressed_, key->key());
    return false;
  }
  if (!key->isAutoRepeat() &&
      std::find(pressed_.begin(), pressed_.end(), key->key()) == pressed_.end())
    pressed_.push_back(key->key());

  const auto intent =
      shortcutIntentFor(key->key(), key->modifiers(), PlatformEnvironment::current().platform);
  if (!intent) return false;
  // An open popup takes every key first.
  if (QApplication::activePopupWidget()) return false;
  return handle(*intent);
}

bool ShortcutWatcher::handle(ShortcutIntent intent) {
  switch (intent) {
    case ShortcutIntent::activate: {
      auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
      if (!button) return false;
      button->click();
      return true;
    }
    case ShortcutIntent::exitApp:
      if (actions_.exitApp) actions_.exitApp();
      return true;
    case ShortcutIntent::closeWindow:
      if (metaKeyIsStale(pressed_, metaSeenFirstFlag)) return false;
      if (actions_.closeWindow) actions_.closeWindow();
      return true;
    case ShortcutIntent::popPage:
      if (actions_.popPage) actions_.popPage();
      return true;
    case ShortcutIntent::paste:
      // A focused text field pastes into itself.
      if (isTextField(QApplication::focusWidget())) return false;
      if (actions_.paste) actions_.paste();
      return true;
  }
  return false;
}

}  // namespace bryndle
