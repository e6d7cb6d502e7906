#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

class QWidget;

namespace bryndle::plugins {

// Files dragged onto a widget of the window. Only what the drag carries as URLs counts.
class DropTargetPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // `target` receives drags from now on until it is destroyed.
  virtual void attach(QWidget* target) = 0;

 Q_SIGNALS:
  // Items carrying URLs came over the target.
  void entered(QWidget* target);
  // They left it without a drop.
  void exited(QWidget* target);
  // They were dropped, as the drag carried them (local files and anything else alike).
  void dropped(QWidget* target, QList<QUrl> urls);
};

}  // namespace bryndle::plugins
