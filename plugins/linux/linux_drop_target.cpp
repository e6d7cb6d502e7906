/*
 * Turns Qt's drag events on the attached widgets into the plug-in's signals, with one object
 * filtering for all of them. Enter, move and drop events without URLs return false and go on to
 * the widget; those with URLs are accepted and end here.
 */
#include "plugins/linux/linux_drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace bryndle::plugins {

void LinuxDropTarget::attach(QWidget* target) {
  if (!target) return;
  target->setAcceptDrops(true);
  target->installEventFilter(this);
}

bool LinuxDropTarget::eventFilter(QObject* watched, QEvent* event) {
  auto* target = qobject_cast<QWidget*>(watched);
  if (!target) return false;
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* drag = static_cast<QDragEnterEvent*>(event);
      if (!drag->mimeData() || !drag->mimeData()->hasUrls()) return false;
      drag->acceptProposedAction();
      Q_EMIT entered(target);
      return true;
    }
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!drag->mimeData() || !drag->mimeData()->hasUrls()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::DragLeave:
      Q_EMIT exited(target);
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!drop->mimeData() || !drop->mimeData()->hasUrls()) return false;
      drop->acceptProposedAction();
      const QList<QUrl> urls = drop->mimeData()->urls();
      // Qt sends no DragLeave when a drop happens, so exited comes from here, ahead of dropped. A
      // listener that marks the target on entered can clear it before handling the files.
      Q_EMIT exited(target);
      Q_EMIT dropped(target, urls);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace bryndle::plugins
