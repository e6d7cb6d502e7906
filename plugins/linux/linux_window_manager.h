/*
 * Declares the window manager that watches one widget through an event filter and keeps two flags
 * deciding whether a close goes through.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include "plugins/window_manager_plugin.h"

namespace bryndle::plugins {

// Works the runner's main window directly.
class LinuxWindowManager final : public WindowManagerPlugin {
 public:
  explicit LinuxWindowManager(QWidget* window, QObject* parent = nullptr);

  QRect geometry() const override;
  void setGeometry(const QRect& geometry) override;
  void setMinimumSize(const QSize& size) override;
  void center() override;
  bool isVisible() const override;
  bool isMinimized() const override;
  void show() override;
  void hide() override;
  void focus() override;
  void minimize() override;
  void setPreventClose(bool prevent) override { preventClose_ = prevent; }
  bool isPreventClose() const override { return preventClose_; }
  void destroy() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Not owned; becomes null when the widget is deleted, which is why the methods test it first.
  QPointer<QWidget> window_;
  bool preventClose_ = false;
  // Set by destroy() and not cleared again, so it overrides preventClose_ from then on.
  bool destroying_ = false;
};

}  // namespace bryndle::plugins
