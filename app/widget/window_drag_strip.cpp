/*
 * Lays a strip over the top of a page that starts a window drag on a left press. overTopOf makes
 * the strip an event filter of its page, and follow then refits it whenever the page is resized,
 * laid out or shown. Buttons are cut out of its mask, so presses on them go past the strip.
 */
#include "widget/window_drag_strip.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRegion>

#include "plugins/window_frame_plugin.h"

namespace bryndle {

WindowDragStrip::WindowDragStrip(QWidget* parent, std::function<void(QWidget*)> startDrag)
    : QWidget(parent), startDrag_(std::move(startDrag)) {
  setObjectName(QStringLiteral("windowDragStrip"));
}

WindowDragStrip* WindowDragStrip::overTopOf(QWidget* page, int height,
                                            plugins::WindowFramePlugin* frame) {
  // The frame is held weakly: once it is destroyed, a press does nothing.
  auto* strip = new WindowDragStrip(
      page, [frame = QPointer<plugins::WindowFramePlugin>(frame)](QWidget* from) {
        if (frame) frame->startDrag(from);
      });
  strip->height_ = height;
  page->installEventFilter(strip);
  strip->follow();
  return strip;
}

void WindowDragStrip::keepFree(const QRect& area) {
  QRegion region(rect());
  region -= area;
  setMask(region);
}

void WindowDragStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && startDrag_) startDrag_(this);
}

bool WindowDragStrip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() &&
      (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
       event->type() == QEvent::Show)) {
    follow();
  }
  return QWidget::eventFilter(watched, event);
}

void WindowDragStrip::follow() {
  auto* page = parentWidget();
  if (!page || height_ <= 0) return;
  setGeometry(0, 0, page->width(), height_);
  QRegion region(rect());
  for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
    // Asks about visibility relative to the page, so it also works before the page itself is
    // shown.
    if (!button->isVisibleTo(page)) continue;
    region -= QRect(button->mapTo(page, QPoint(0, 0)), button->size());
  }
  setMask(region);
  raise();
}

}  // namespace bryndle
