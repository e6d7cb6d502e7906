/*
 * Drives a widget it does not own and turns that widget's events into signals through an event
 * filter installed at construction. The signals come from the events, not from the methods here,
 * so changes made by the user are reported the same way. Once the widget is deleted, calls on it
 * do nothing and queries answer false or an empty rectangle.
 */
#include "plugins/linux/linux_window_manager.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindowStateChangeEvent>

namespace bryndle::plugins {

LinuxWindowManager::LinuxWindowManager(QWidget* window, QObject* parent)
    : WindowManagerPlugin(parent), window_(window) {
  if (window_) window_->installEventFilter(this);
}

QRect LinuxWindowManager::geometry() const {
  if (!window_) return {};
  // pos() counts the frame and size() does not, just as move() and resize() do, so the result can
  // go back into setGeometry unchanged.
  return QRect(window_->pos(), window_->size());
}

void LinuxWindowManager::setGeometry(const QRect& geometry) {
  if (!window_) return;
  window_->resize(geometry.size());
  window_->move(geometry.topLeft());
}

void LinuxWindowManager::setMinimumSize(const QSize& size) {
  if (window_) window_->setMinimumSize(size);
}

void LinuxWindowManager::center() {
  if (!window_) return;
  const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window_->frameGeometry();
  // Centres the window with its decorations: a 500x600 frame in a 1920x1040 area at 0,0 lands at
  // 710,220.
  frame.moveCenter(screen->availableGeometry().center());
  window_->move(frame.topLeft());
}

bool LinuxWindowManager::isVisible() const { return window_ && window_->isVisible(); }

bool LinuxWindowManager::isMinimized() const { return window_ && window_->isMinimized(); }

void LinuxWindowManager::show() {
  if (!window_) return;
  // show() alone would leave a minimized window minimized.
  if (window_->isMinimized()) window_->showNormal();
  window_->show();
}

void LinuxWindowManager::hide() {
  if (window_) window_->hide();
}

void LinuxWindowManager::focus() {
  if (!window_) return;
  window_->raise();
  window_->activateWindow();
}

void LinuxWindowManager::minimize() {
  if (window_) window_->showMinimized();
}

void LinuxWindowManager::destroy() {
  if (!window_) return;
  // Must be set before close(), which delivers the close event to eventFilter before it returns;
  // otherwise preventClose_ would stop it there.
  destroying_ = true;
  window_->close();
}

bool LinuxWindowManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::Close:
      if (preventClose_ && !destroying_) {
        // ignore() refuses the close, and returning true keeps the event from the widget's own
        // handler, which could accept it again.
        event->ignore();
        Q_EMIT closeRequested();
        return true;
      }
      return false;
    case QEvent::Move:
      Q_EMIT moved();
      return false;
    case QEvent::Resize:
      Q_EMIT resized();
      return false;
    case QEvent::Show:
      Q_EMIT shown();
      return false;
    case QEvent::Hide:
      Q_EMIT hidden();
      return false;
    case QEvent::WindowStateChange: {
      const auto* change = static_cast<QWindowStateChangeEvent*>(event);
      const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
      // Comparing old and new state reports only real transitions; maximizing a normal window, for
      // example, emits neither signal.
      if (window_->isMinimized() && !wasMinimized) Q_EMIT minimized();
      if (!window_->isMinimized() && wasMinimized) Q_EMIT restored();
      return false;
    }
    default:
      return false;
  }
}

}  // namespace bryndle::plugins
