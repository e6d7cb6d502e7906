#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractAnimation;

namespace bryndle {

class Navigator;

// Shows the navigator's pages, one above the other, each filling the view; dialogs (centred)
// and sheets (along the bottom) sit over a dimmed frame that fills the view. Only the top page and
// what lies above it are visible.
class NavigatorView : public QWidget {
  Q_OBJECT
 public:
  explicit NavigatorView(Navigator* navigator);

  // Lays every route out again, finishing a running transition first.
  void relayout();
  // Runs `animation` as the one page transition; a new one finishes the old one first.
  void startTransition(QAbstractAnimation* animation);
  void finishTransition();
  bool isAnimating() const { return !transition_.isNull(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Navigator* navigator_;
  QPointer<QAbstractAnimation> transition_;
};

}  // namespace bryndle
