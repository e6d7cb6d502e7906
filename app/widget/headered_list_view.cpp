#include "widget/headered_list_view.h"

#include <QEvent>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace bryndle {

HeaderedListView::HeaderedListView(QWidget* header, QListView* list, QWidget* parent)
    : QAbstractScrollArea(parent), header_(header), list_(list) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  header_->setParent(viewport());
  list_->setParent(viewport());
  // The list scrolls by pixels and shows no bar of its own: this area's bar is the one.
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  header_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  verticalScrollBar()->setSingleStep(20);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &HeaderedListView::followList);
  // Rows come and go with the model; the range follows on the next turn, once the list has
  // laid them out.
  auto later = [this] { QTimer::singleShot(0, this, &HeaderedListView::relayout); };
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, later);
  if (QAbstractItemModel* model = list_->model()) {
    connect(model, &QAbstractItemModel::modelReset, this, later);
    connect(model, &QAbstractItemModel::rowsInserted, this, later);
    connect(model, &QAbstractItemModel::rowsRemoved, this, later);
    connect(model, &QAbstractItemModel::layoutChanged, this, later);
  }
  header_->show();
  list_->show();
  relayout();
}

int HeaderedListView::headerHeight() const {
  if (!header_ || header_->isHidden()) return 0;
  const int width = viewport()->width();
  const int height = header_->hasHeightForWidth() ? header_->heightForWidth(width) : -1;
  return std::max(0, height >= 0 ? height : header_->sizeHint().height());
}

int HeaderedListView::rowsHeight() const {
  QAbstractItemModel* model = list_->model();
  const int rows = model ? model->rowCount(list_->rootIndex()) : 0;
  if (rows == 0 || list_->isHidden()) return 0;
  // With rows of one height this reads one row, whatever the count.
  const QRect last = list_->visualRect(model->index(rows - 1, 0, list_->rootIndex()));
  const QMargins margins = list_->contentsMargins();
  return last.bottom() + 1 + list_->verticalScrollBar()->value() + margins.top() + margins.bottom();
}

void HeaderedListView::relayout() {
  const int range = std::max(0, headerHeight() + rowsHeight() - viewport()->height());
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(std::max(1, viewport()->height()));
  bar->setRange(0, range);
  place();
}

void HeaderedListView::place() {
  placing_ = true;
  const int width = viewport()->width();
  const int headerHeight = this->headerHeight();
  const int value = verticalScrollBar()->value();
  const int headerHidden = std::min(value, headerHeight);
  const int listTop = headerHeight - headerHidden;
  if (header_) header_->setGeometry(0, -headerHidden, width, headerHeight);
  // The list takes what the header leaves of the viewport and scrolls once the header is gone.
  list_->setGeometry(0, listTop, width, std::max(0, viewport()->height() - listTop));
  list_->verticalScrollBar()->setValue(value - headerHidden);
  placing_ = false;
}

void HeaderedListView::followList(int value) {
  if (placing_) return;
  // The list scrolled itself (keys, scrollTo): the whole follows, the header gone if it must.
  const int headerHeight = this->headerHeight();
  const int wanted =
      value > 0 ? headerHeight + value : std::min(verticalScrollBar()->value(), headerHeight);
  if (wanted != verticalScrollBar()->value()) verticalScrollBar()->setValue(wanted);
}

void HeaderedListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void HeaderedListView::scrollContentsBy(int, int) { place(); }

bool HeaderedListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Resize) relayout();
  return QAbstractScrollArea::viewportEvent(event);
}

bool HeaderedListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == header_ && (event->type() == QEvent::LayoutRequest ||
                             event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    QTimer::singleShot(0, this, &HeaderedListView::relayout);
  } else if (watched == list_->viewport() && event->type() == QEvent::Wheel) {
    // The wheel moves the header and the rows together, never the rows alone.
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace bryndle
