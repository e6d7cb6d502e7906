/*
 * Bases layout choices on the width of the top-level window, not on the widget's own.
 * ResponsiveBuilder watches events and passes the width class to a callback, while
 * ResponsiveListView uses the same classes to choose its padding and works out its margins again
 * when resized or shown. The list starts as a scrolled column; setView replaces that column for
 * good and leaves its pointers null.
 */
#include "widget/responsive.h"

#include <QEvent>
#include <QResizeEvent>

namespace bryndle {

SizingInformation SizingInformation::forWidth(int width) {
  // 699 is mobile, 750 is neither and 800 is desktop.
  return SizingInformation{width < 700, width >= 800};
}

// The widget is also the QObject parent, so the builder is deleted with it. The callback is not
// run here, only from eventFilter.
ResponsiveBuilder::ResponsiveBuilder(QWidget* widget, std::function<void(SizingInformation)> build)
    : QObject(widget), widget_(widget), build_(std::move(build)) {
  widget_->installEventFilter(this);
  attachToWindow();
}

SizingInformation ResponsiveBuilder::current() const {
  return SizingInformation::forWidth(widget_->window()->width());
}

void ResponsiveBuilder::attachToWindow() {
  QWidget* window = widget_->window();
  if (window == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (window_ != widget_) window_->installEventFilter(this);
}

bool ResponsiveBuilder::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == widget_ && (type == QEvent::ParentChange || type == QEvent::Show))
    attachToWindow();
  if ((watched == window_ && type == QEvent::Resize) ||
      (watched == widget_ && type == QEvent::Show))
    build_(current());
  // The events are only observed: the base returns false, so they still reach their target.
  return QObject::eventFilter(watched, event);
}

ResponsiveListView::ResponsiveListView(int maxWidth, QMargins narrowPadding,
                                       QMargins desktopPadding, QWidget* parent)
    : QWidget(parent), maxWidth_(maxWidth), narrow_(narrowPadding), desktop_(desktopPadding) {
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("responsiveScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column_ = new QWidget;
  column_->setObjectName(QStringLiteral("responsiveColumn"));
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setSpacing(0);
  // This stretch must stay last: it holds the children at the top, and addWidget and addSpacing
  // insert just before it.
  columnLayout_->addStretch(1);
  scroll_->setWidget(column_);
  outer_->addWidget(scroll_);
  relayout();
}

// Works only before setView, which nulls columnLayout_. With just the stretch present the index is
// 0.
void ResponsiveListView::addWidget(QWidget* child) {
  columnLayout_->insertWidget(columnLayout_->count() - 1, child);
}

void ResponsiveListView::addSpacing(int pixels) {
  columnLayout_->insertSpacing(columnLayout_->count() - 1, pixels);
}

void ResponsiveListView::setView(QAbstractItemView* view) {
  if (scroll_) {
    outer_->removeWidget(scroll_);
    // The scroll area owns the column, so widgets added earlier are deleted with it.
    scroll_->deleteLater();
    scroll_ = nullptr;
    column_ = nullptr;
    columnLayout_ = nullptr;
  }
  view_ = view;
  view_->setParent(this);
  view_->setFrameShape(QFrame::NoFrame);
  outer_->addWidget(view_);
  relayout();
}

QMargins ResponsiveListView::currentPadding() const {
  const SizingInformation sizing = SizingInformation::forWidth(window()->width());
  return sizing.isDesktop ? desktop_ : narrow_;
}

void ResponsiveListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void ResponsiveListView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  relayout();
}

void ResponsiveListView::relayout() {
  const QMargins padding = currentPadding();
  // With a maximum of 600, a width of 1000 leaves 200 on each side and a width of 500 leaves 0.
  // The padding is added on top, so it narrows the content within the maximum.
  const int side = std::max(0, (width() - maxWidth_) / 2);
  const QMargins margins(side + padding.left(), padding.top(), side + padding.right(),
                         padding.bottom());
  // In the column the margins lie inside the scroll area, which keeps its bar at the outer edge; a
  // view gets them around itself.
  if (columnLayout_) columnLayout_->setContentsMargins(margins);
  if (view_) outer_->setContentsMargins(margins);
}

}  // namespace bryndle
