/*
 * Wraps a QSystemTrayIcon that is created on first need: setting the image, tooltip or menu, or
 * showing, creates it, while hiding does not. Clicks on the icon and its entries leave as the base
 * class's signals.
 */
#include "plugins/linux/linux_tray.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace bryndle::plugins {

LinuxTray::LinuxTray(QObject* parent) : TrayPlugin(parent) {}

// The icon is a child object, deleted by the QObject base only after menu_ is gone, so it must let
// go of the menu first.
LinuxTray::~LinuxTray() {
  if (icon_) icon_->setContextMenu(nullptr);
}

bool LinuxTray::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

QSystemTrayIcon* LinuxTray::icon() {
  if (!icon_) {
    icon_ = new QSystemTrayIcon(this);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                Q_EMIT activated();
            });
  }
  return icon_;
}

void LinuxTray::setIcon(const QIcon& image) { icon()->setIcon(image); }

void LinuxTray::setToolTip(const QString& text) { icon()->setToolTip(text); }

void LinuxTray::setMenu(std::vector<TrayMenuEntry> entries) {
  auto menu = std::make_unique<QMenu>();
  for (const TrayMenuEntry& entry : entries) {
    QAction* action = menu->addAction(entry.label);
    // The id is copied into the lambda because entries ends with this call.
    connect(action, &QAction::triggered, this,
            [this, id = entry.id] { Q_EMIT menuEntryChosen(id); });
  }
  // The icon does not own its menu, so it gets the new one before the assignment below deletes the
  // old.
  icon()->setContextMenu(menu.get());
  menu_ = std::move(menu);
}

void LinuxTray::show() { icon()->show(); }

void LinuxTray::hide() {
  if (icon_) icon_->hide();
}

}  // namespace bryndle::plugins
