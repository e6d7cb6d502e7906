#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <vector>

namespace bryndle::plugins {

// One entry of the tray icon's menu.
struct TrayMenuEntry {
  QString id;
  QString label;
};

// The tray icon with its tooltip and menu.
class TrayPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Whether the desktop shows tray icons at all.
  virtual bool isAvailable() const = 0;
  virtual void setIcon(const QIcon& icon) = 0;
  virtual void setToolTip(const QString& text) = 0;
  virtual void setMenu(std::vector<TrayMenuEntry> entries) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;

 Q_SIGNALS:
  // The icon itself was clicked.
  void activated();
  // A menu entry was chosen, by its id.
  void menuEntryChosen(QString id);
};

}  // namespace bryndle::plugins
