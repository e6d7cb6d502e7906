#include "config/foundation/first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace bryndle {
namespace {

class FirstFrameWatcher : public QObject {
 public:
  FirstFrameWatcher(QWidget* widget, std::function<void()> callback)
      : QObject(widget), callback_(std::move(callback)) {
    // A page covered by opaque children gets no paint event of its own: the first paint of
    // the page or of anything on it is its first frame.
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
    widget->update();
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !fired_) {
      fired_ = true;
      // Run once the frame is done, not inside its painting.
      QTimer::singleShot(0, this, [this] {
        auto callback = std::move(callback_);
        deleteLater();
        callback();
      });
    }
    return false;
  }

 private:
  std::function<void()> callback_;
  bool fired_ = false;
};

}  // namespace

void runAfterFirstFrame(QWidget* widget, std::function<void()> callback) {
  if (!widget) return;
  if (!widget->isVisible()) {
    QTimer::singleShot(0, widget, std::move(callback));
    return;
  }
  new FirstFrameWatcher(widget, std::move(callback));
}

}  // namespace bryndle
