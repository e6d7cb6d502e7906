/*
 * Wraps a body widget in a page with a back arrow and a title above it. The arrow only asks the
 * navigator to pop, and the title comes from a function that is called again on each language
 * change. The arrow icon carries its colour in its pixels, so a palette change rebuilds it.
 */
#include "pages/page_frame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/foundation/navigator.h"
#include "pages/page_images.h"

namespace bryndle {

PageFrame::PageFrame(Navigator& navigator, std::function<QString()> title, QWidget* body,
                     BarStyle style, QWidget* parent)
    : QWidget(parent),
      navigator_(&navigator),
      titleText_(std::move(title)),
      body_(body ? body : new QWidget) {
  setObjectName(QStringLiteral("pageFrame"));
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("appBar"));
  bar->setFixedHeight(56);
  if (style == BarStyle::white) {
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Base);
  }
  back_ = new QToolButton;
  back_->setObjectName(QStringLiteral("backButton"));
  back_->setAutoRaise(true);
  // Esc does what it does; the arrow takes no keyboard focus from the page.
  back_->setFocusPolicy(Qt::NoFocus);
  back_->setIconSize(QSize(24, 24));
  // The 56 pixel bar less 4 pixel margins above and below leaves room for exactly 48.
  back_->setFixedSize(48, 48);
  back_->setIcon(pageIcon(QStringLiteral("arrow_back"), palette().color(QPalette::WindowText)));
  connect(back_, &QToolButton::clicked, this, [this] {
    if (navigator_) navigator_->maybePop();
  });
  // Reads the member because the parameter was moved from above; an empty function gives an empty
  // title.
  title_ = new QLabel(titleText_ ? titleText_() : QString());
  title_->setObjectName(QStringLiteral("appBarTitle"));
  title_->setTextFormat(Qt::PlainText);
  QFont font = title_->font();
  font.setPixelSize(20);
  title_->setFont(font);

  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(4, 4, 16, 4);
  barLayout->setSpacing(8);
  barLayout->addWidget(back_);
  barLayout->addWidget(title_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(body_, 1);
  // The frame paints its own background, which shows through a transparent bar.
  setAutoFillBackground(true);
}

void PageFrame::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange && titleText_) title_->setText(titleText_());
  if (event->type() == QEvent::PaletteChange)
    back_->setIcon(pageIcon(QStringLiteral("arrow_back"), palette().color(QPalette::WindowText)));
}

}  // namespace bryndle
