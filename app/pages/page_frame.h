#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace bryndle {

class Navigator;

// A page with an app bar (a back arrow and a title) over a body. The arrow is the user's
// pop of the page, so a page that intercepts leaving runs its own leave handling.
class PageFrame : public QWidget {
  Q_OBJECT
 public:
  enum class BarStyle {
    white,        // a white (base-coloured) flat bar
    transparent,  // the bar takes the body's background
  };

  // `title` is read again whenever the texts change.
  PageFrame(Navigator& navigator, std::function<QString()> title, QWidget* body, BarStyle style,
            QWidget* parent = nullptr);

  QWidget* body() const { return body_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QPointer<Navigator> navigator_;
  std::function<QString()> titleText_;
  QLabel* title_;
  QToolButton* back_;
  QWidget* body_;
};

}  // namespace bryndle
