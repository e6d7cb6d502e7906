/*
 * Builds the two frames that dialogs fill: a card with a title, paragraphs and a button row, and a
 * bottom sheet with centred texts above one content widget. The constructors lay out the fixed
 * parts; addText and addAction then append, so the order of calls is the order on screen. Later,
 * sizeHint measures the paragraphs to choose the card's width, and a palette change makes the
 * sheet rebuild its colours.
 */
#include "dialogs/dialog_frames.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "config/foundation/color_scheme.h"
#include "config/foundation/theme.h"
#include "widget/controls.h"

namespace bryndle {
Button* makeDialogButton(const QString& text, const QString& objectName, ButtonKind kind,
                         QWidget* parent) {
  auto* button = new Button(kind, text, parent);
  button->setObjectName(objectName);
  // A push button inside a QDialog is auto-default unless told otherwise, and Enter in a text
  // field could then press it. Both flags are cleared to prevent that.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

AlertDialog::AlertDialog(const QString& title, QWidget* parent)
    : QDialog(parent),
      title_(new QLabel(title)),
      content_(new QVBoxLayout),
      actions_(new QHBoxLayout) {
  setWindowTitle(title);
  setMinimumWidth(kMinimumWidth);
  setMaximumWidth(kMaximumWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->setSpacing(16);
  title_->setObjectName(QStringLiteral("dialogTitle"));
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  QFont font = title_->font();
  font.setPointSizeF(font.pointSizeF() * 1.5);
  title_->setFont(font);
  layout->addWidget(title_);
  content_->setSpacing(8);
  layout->addLayout(content_);
  actions_->setSpacing(8);
  // The stretch goes in before any button, so it takes the spare width and the buttons that
  // addAction appends stand at the right edge, the first one leftmost.
  actions_->addStretch(1);
  layout->addLayout(actions_);
}

QLabel* AlertDialog::addText(const QString& text, bool selectable) {
  // A paragraph to read only wraps inside a word too long for its line (a path, a file name);
  // one to select keeps the label's own text handling.
  QLabel* label = selectable ? new QLabel(text) : new WrappingLabel(text);
  label->setObjectName(QStringLiteral("dialogContent"));
  label->setTextFormat(Qt::PlainText);
  // WrappingLabel breaks its own lines, so QLabel's word wrap stays off for it; sizeHint therefore
  // recognises it by its type and not by this flag.
  label->setWordWrap(selectable);
  // The room the dialog has beyond the title goes to its paragraphs, which wrap into it: a
  // long path took more lines than the title left it.
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
  if (selectable) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
  }
  content_->addWidget(label);
  return label;
}

QSize AlertDialog::sizeHint() const {
  QSize hint = QDialog::sizeHint();
  int natural = 0;
  const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
  for (const QLabel* label : findChildren<QLabel*>()) {
    const bool wraps = label->wordWrap() || qobject_cast<const WrappingLabel*>(label);
    // Labels that do not wrap already count in full in the base hint. isVisibleTo also works
    // before the dialog is shown, when isVisible would be false for every label.
    if (!wraps || !label->isVisibleTo(this)) continue;
    const QMargins own = label->contentsMargins();
    // The rectangle is very wide and no wrap flag is given, so lines break only at newlines and
    // the width is that of the longest one.
    const int lines =
        label->fontMetrics()
            .boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, label->text())
            .width();
    natural = std::max(natural, lines + own.left() + own.right() + 2 * label->margin());
  }
  natural += margins.left() + margins.right();
  // With side margins of 24 each, a 300 pixel paragraph asks for 348, while a 700 pixel one is
  // held at 560 and wraps. minimumWidth() is read instead of the constant because a dialog may
  // raise it, as FavoriteEditDialog does to 320.
  hint.setWidth(std::clamp(std::max(hint.width(), natural), minimumWidth(), maximumWidth()));
  return hint;
}

Button* AlertDialog::addAction(const QString& text, const QString& objectName, ButtonKind kind) {
  Button* button = makeDialogButton(text, objectName, kind, this);
  actions_->addWidget(button);
  return button;
}

CustomBottomSheet::CustomBottomSheet(const QString& title, const QString& description,
                                     QWidget* content, QWidget* parent)
    : QWidget(parent), panel_(new QWidget(this)) {
  // The navigator gives the sheet its width (at most 550, centred); the panel takes all of it.
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel_);
  panel_->setObjectName(QStringLiteral("bottomSheetPanel"));
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setMaximumWidth(550);
  panel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(0);
  auto* titleLabel = new QLabel(title);
  titleLabel->setObjectName(QStringLiteral("dialogTitle"));
  titleLabel->setTextFormat(Qt::PlainText);
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setWordWrap(true);
  QFont titleFont = titleLabel->font();
  titleFont.setPointSize(24);
  titleFont.setBold(true);
  titleLabel->setFont(titleFont);
  layout->addWidget(titleLabel);
  auto* descriptionLabel = new QLabel(description);
  descriptionLabel->setObjectName(QStringLiteral("dialogContent"));
  descriptionLabel->setTextFormat(Qt::PlainText);
  descriptionLabel->setAlignment(Qt::AlignCenter);
  descriptionLabel->setWordWrap(true);
  descriptionLabel->setContentsMargins(10, 20, 10, 20);
  QFont descriptionFont = descriptionLabel->font();
  descriptionFont.setPointSize(16);
  descriptionLabel->setFont(descriptionFont);
  layout->addWidget(descriptionLabel);
  if (content) layout->addWidget(content);
  applyColours();
}

void CustomBottomSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyColours();
}

void CustomBottomSheet::applyColours() {
  // The colour is written into the style sheet as a fixed value, so this must run again whenever
  // the palette changes. The id selector keeps the background and the corners off the panel's
  // children.
  panel_->setStyleSheet(
      QStringLiteral("#bottomSheetPanel { background-color: %1;"
                     " border-top-left-radius: 20px; border-top-right-radius: 20px; }")
          .arg(palette().color(QPalette::Window).name()));
}

}  // namespace bryndle
