#pragma once

#include <QPointer>
#include <QWidget>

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

  PageFrame(Navigator& navigator, QString title, QWidget* body, BarStyle style,
            QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QWidget* body() const { return body_; }

 private:
  QPointer<Navigator> navigator_;
  QLabel* title_;
  QToolButton* back_;
  QWidget* body_;
};

}  // namespace bryndle
