#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

class QListView;

namespace bryndle {

// A list view with a header above its rows that scrolls away with them: one scroll bar for
// both, the header first. The list keeps its own viewport and paints only the rows it shows,
// so a list of thousands of rows costs no more than without the header. The wheel over the
// rows scrolls the whole; the list's own scrolling (keys, scrollTo) is followed.
class HeaderedListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // Takes both widgets as children of its viewport. The header may be hidden, or change its
  // height (it is read again on every layout request of it).
  HeaderedListView(QWidget* header, QListView* list, QWidget* parent = nullptr);

  QWidget* header() const { return header_; }
  QListView* list() const { return list_; }
  // The height of the rows together, in pixels.
  int rowsHeight() const;
  // The height the header takes now (0 while hidden).
  int headerHeight() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // Sets the range from the header and the rows, then places both for the current value.
  void relayout();
  void place();
  void followList(int value);

  QPointer<QWidget> header_;
  QListView* list_;
  bool placing_ = false;
};

}  // namespace bryndle
