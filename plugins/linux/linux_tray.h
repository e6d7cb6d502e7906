/*
 * Declares a tray icon that owns its menu and creates the underlying icon only when a call needs
 * it.
 */
#pragma once

#include <QPointer>

#include <memory>

#include "plugins/tray_plugin.h"

class QMenu;
class QSystemTrayIcon;

namespace bryndle::plugins {

// QSystemTrayIcon with a context menu of plain entries.
class LinuxTray final : public TrayPlugin {
 public:
  explicit LinuxTray(QObject* parent = nullptr);
  ~LinuxTray() override;

  bool isAvailable() const override;
  void setIcon(const QIcon& icon) override;
  void setToolTip(const QString& text) override;
  void setMenu(std::vector<TrayMenuEntry> entries) override;
  void show() override;
  void hide() override;

 private:
  QSystemTrayIcon* icon();

  // Null until icon() creates it as a child of this object; clears itself if the icon is deleted.
  QPointer<QSystemTrayIcon> icon_;
  std::unique_ptr<QMenu> menu_;
};

}  // namespace bryndle::plugins
