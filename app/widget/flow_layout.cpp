/*
 * Wraps items into rows in two passes: arrange groups the non-empty items by their clamped size
 * hints, then walks the rows to find positions. heightForWidth and setGeometry share that routine,
 * so the height reported for a width and the rows placed at it come from the same arithmetic. The
 * items are held as raw pointers, and the destructor deletes those that were not taken out.
 */
#include "widget/flow_layout.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace bryndle {

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), gap_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }
int FlowLayout::count() const { return static_cast<int>(items_.size()); }
// QList::value gives null for an index out of range, which is how Qt finds the end of a layout.
QLayoutItem* FlowLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem* FlowLayout::takeAt(int index) {
  // The null for an empty list is what ends the destructor's loop.
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }
bool FlowLayout::hasHeightForWidth() const { return true; }

// A dry run that moves nothing. The height of 0 is harmless, since arrange reads only the top and
// the width of its area.
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  // As narrow as its widest item's minimum: every other item moves to a row of its own.
  QSize size;
  for (const QLayoutItem* item : items_) {
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  }
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
  // One row of everything.
  int width = 0;
  int height = 0;
  int shown = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    width += hint.width();
    height = std::max(height, hint.height());
    ++shown;
  }
  // Three items have two gaps; the max keeps an empty layout from subtracting one.
  width += std::max(0, shown - 1) * gap_;
  const QMargins margins = contentsMargins();
  return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void FlowLayout::setRowAlignment(Qt::Alignment alignment) {
  rowAlignment_ = alignment;
  invalidate();
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  struct Placed {
    QLayoutItem* item;
    QSize size;
  };
  // Starts with one empty row so that rows.back() is valid from the first item on.
  std::vector<std::vector<Placed>> rows(1);
  int rowWidth = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    QSize size = item->sizeHint();
    // An item wider than the whole width gets the width and no more (a long badge elides).
    size.setWidth(std::clamp(size.width(), item->minimumSize().width(),
                             std::max(area.width(), item->minimumSize().width())));
    const int needed = rows.back().empty() ? size.width() : rowWidth + gap_ + size.width();
    // Only a row that holds something can wrap, so an item too wide for the area still gets a row.
    // With a gap of 8 and an area of 100, widths 40 and 50 need 98 and share a row; a further 20
    // would need 126 and starts the next.
    if (!rows.back().empty() && needed > area.width()) {
      rows.emplace_back();
      rowWidth = size.width();
    } else {
      rowWidth = needed;
    }
    rows.back().push_back({item, size});
  }
  const Qt::Alignment horizontal = rowAlignment_ & Qt::AlignHorizontal_Mask;
  int y = area.top();
  bool first = true;
  for (const auto& row : rows) {
    if (row.empty()) continue;
    if (!first) y += gap_;
    first = false;
    int width = 0;
    int height = 0;
    for (const Placed& placed : row) {
      width += placed.size.width();
      height = std::max(height, placed.size.height());
    }
    width += static_cast<int>(row.size() - 1) * gap_;
    int x = area.left();
    // A row wider than the area stays at the left edge instead of starting at a negative offset.
    if (horizontal & Qt::AlignHCenter) x += std::max(0, (area.width() - width) / 2);
    if (horizontal & Qt::AlignRight) x += std::max(0, area.width() - width);
    for (const Placed& placed : row) {
      if (apply)
        placed.item->setGeometry(
            QRect(QPoint(x, y + (height - placed.size.height()) / 2), placed.size));
      x += placed.size.width() + gap_;
    }
    y += height;
  }
  const QMargins margins = contentsMargins();
  return y - area.top() + margins.top() + margins.bottom();
}

}  // namespace bryndle
