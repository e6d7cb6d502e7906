/*
 * Stacks a title, a destination line and an error line, and leaves their texts to the owner, who
 * reaches the labels through the accessors. The destination is a plain QLabel, so an event filter
 * turns mouse releases on it into folderPressed().
 */
#include "pages/progress_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "config/foundation/color_scheme.h"

namespace bryndle {

ProgressHeader::ProgressHeader(bool showTitle, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("progressHeader"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* titleBlock = new QWidget;
  auto* titleColumn = new QVBoxLayout(titleBlock);
  titleColumn->setContentsMargins(0, 20, 0, 10);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("progressTitle"));
  QFont titleFont = title_->font();
  titleFont.setPixelSize(22);
  title_->setFont(titleFont);
  titleColumn->addWidget(title_);
  // "Save to folder: " in grey, then the folder, which opens in the file manager.
  folderRow_ = new QWidget;
  auto* folderLine = new QHBoxLayout(folderRow_);
  folderLine->setContentsMargins(0, 0, 0, 0);
  folderLine->setSpacing(0);
  folderPrefix_ = new QLabel;
  folderPrefix_->setObjectName(QStringLiteral("progressFolderPrefix"));
  QPalette grey = folderPrefix_->palette();
  grey.setColor(QPalette::WindowText, Qt::gray);
  folderPrefix_->setPalette(grey);
  folderLine->addWidget(folderPrefix_, 0, Qt::AlignTop);
  folder_ = new QLabel;
  folder_->setObjectName(QStringLiteral("progressFolder"));
  // Plain text, so that a folder name that looks like markup is shown as it is written.
  folder_->setTextFormat(Qt::PlainText);
  folder_->setWordWrap(true);
  folder_->setCursor(Qt::PointingHandCursor);
  // QLabel has no clicked signal; eventFilter() stands in for it.
  folder_->installEventFilter(this);
  folderLine->addWidget(folder_, 1);
  titleColumn->addWidget(folderRow_);
  // Hides title and destination together. The labels still exist, so the owner can set their texts
  // without asking whether they show.
  titleBlock->setVisible(showTitle);
  column->addWidget(titleBlock);

  sessionError_ = new QLabel;
  sessionError_->setObjectName(QStringLiteral("progressSessionError"));
  sessionError_->setTextFormat(Qt::PlainText);
  sessionError_->setWordWrap(true);
  sessionError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette orange = sessionError_->palette();
  orange.setColor(QPalette::WindowText, QColor(kWarningOrange));
  sessionError_->setPalette(orange);
  sessionError_->hide();
  column->addWidget(sessionError_);
}

bool ProgressHeader::eventFilter(QObject* watched, QEvent* event) {
  // An empty destination gives no signal, as there is no folder to open. A handled release is
  // consumed; other events go on to the base class.
  if (watched == folder_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !folder_->text().isEmpty()) {
    Q_EMIT folderPressed();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace bryndle
