/*
 * Lets the user rename the selected files either by a counter with an optional prefix or with
 * random names. The controls that affect the view lead to refresh(), which derives the visible
 * parts and the example from the current choice, the prefix and the padding box. The selection is
 * untouched until confirm() applies the choice and closes the dialog; cancelling just rejects it.
 */
#include "pages/quick_actions_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include "common/util/windows_file_name.h"
#include "config/foundation/color_scheme.h"
#include "dialogs/dialog_frames.h"
#include "gen/locale_settings.h"
#include "provider/selected_receiving_files_notifier.h"
#include "widget/controls.h"

namespace bryndle {
namespace {}  // namespace

// The selection is held by reference and must outlive the dialog. The random example is made once
// here, so it stays the same while the user switches back and forth; it is only a sample and is
// not passed on when confirming.
QuickActionsDialog::QuickActionsDialog(const LocaleSettings& texts,
                                       SelectedReceivingFilesNotifier& selection, QWidget* parent)
    : QDialog(parent),
      texts_(texts),
      selection_(selection),
      randomExample_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  setObjectName(QStringLiteral("quickActionsDialog"));
  const Translations t = texts_.translations();
  setWindowTitle(t.dialogs().quickActions().title());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  setMinimumWidth(400);
  auto* title = new QLabel(t.dialogs().quickActions().title());
  QFont titleFont = title->font();
  titleFont.setPixelSize(22);
  title->setFont(titleFont);
  column->addWidget(title);

  auto* toggles = new QHBoxLayout;
  toggles->setSpacing(8);
  // The choice between the two reads as a pair of outlined toggles, the chosen one filled.
  counter_ = new Button(ButtonKind::outlined, t.dialogs().quickActions().counter());
  counter_->setObjectName(QStringLiteral("quickActionCounter"));
  random_ = new Button(ButtonKind::outlined, t.dialogs().quickActions().random());
  random_->setObjectName(QStringLiteral("quickActionRandom"));
  auto* group = new QButtonGroup(this);
  // Checking one toggle unchecks the other, and clicking the chosen one again leaves it chosen, so
  // there is always exactly one.
  group->setExclusive(true);
  for (QPushButton* toggle : {counter_, random_}) {
    toggle->setCheckable(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the prefix
    // field could then press a toggle.
    toggle->setAutoDefault(false);
    group->addButton(toggle);
    toggles->addWidget(toggle);
  }
  counter_->setChecked(true);
  toggles->addStretch(1);
  column->addLayout(toggles);

  counterBox_ = new QWidget;
  auto* counterColumn = new QVBoxLayout(counterBox_);
  counterColumn->setContentsMargins(0, 0, 0, 0);
  counterColumn->addWidget(new QLabel(t.dialogs().quickActions().prefix()));
  prefix_ = new QLineEdit;
  prefix_->setObjectName(QStringLiteral("quickActionPrefix"));
  counterColumn->addWidget(prefix_);
  prefixError_ = new QLabel(t.sanitization().invalid());
  prefixError_->setObjectName(QStringLiteral("quickActionPrefixError"));
  QPalette orange = prefixError_->palette();
  orange.setColor(QPalette::WindowText, QColor(kWarningOrange));
  prefixError_->setPalette(orange);
  counterColumn->addWidget(prefixError_);
  // Padding changes the example, so this box refreshes the view. The sort box below does not, as a
  // single sample name cannot show an order; its state is read only on confirming.
  auto* pad =
      new LabeledCheckbox(t.dialogs().quickActions().padZero(), false, [this](bool) { refresh(); });
  padZero_ = pad->checkBox();
  padZero_->setObjectName(QStringLiteral("quickActionPadZero"));
  auto* sort =
      new LabeledCheckbox(t.dialogs().quickActions().sortBeforeCount(), false, [](bool) {});
  sortFirst_ = sort->checkBox();
  sortFirst_->setObjectName(QStringLiteral("quickActionSort"));
  counterColumn->addWidget(pad);
  counterColumn->addWidget(sort);
  column->addWidget(counterBox_);

  // The random example is a whole UUID: it wraps rather than running past a narrow dialog.
  example_ = new WrappingLabel;
  example_->setObjectName(QStringLiteral("quickActionExample"));
  column->addWidget(example_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = makeDialogButton(t.general().cancel(), QStringLiteral("quickActionsCancelButton"),
                                  ButtonKind::text);
  auto* confirm = makeDialogButton(t.general().confirm(),
                                   QStringLiteral("quickActionsConfirmButton"), ButtonKind::filled);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  column->addLayout(buttons);

  connect(counter_, &QPushButton::clicked, this, [this] { choose(Action::counter); });
  connect(random_, &QPushButton::clicked, this, [this] { choose(Action::random); });
  // An empty prefix counts as valid although it is no file name: the number then stands alone, as
  // in "4.jpg". The validity is stored before the refresh, which shows or hides the error by it.
  connect(prefix_, &QLineEdit::textChanged, this, [this](const QString& text) {
    prefixValid_ = text.isEmpty() || isValidWindowsFileName(text);
    refresh();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, &QuickActionsDialog::confirm);
  prefix_->setFocus();
  // Must come last, as it touches widgets created throughout the constructor. It gives the check
  // mark, the error and the example their first state.
  refresh();
}

std::unique_ptr<ScreenRoute> QuickActionsDialog::route(QuickActionsDialog* dialog) {
  return std::make_unique<ScreenRoute>(QStringLiteral("quickActions"), RouteKind::dialog, dialog);
}

// A click has already checked the button; setting it here keeps the toggles in step with action_
// for a call from elsewhere too. setChecked() does not emit clicked, so this cannot call itself
// again.
void QuickActionsDialog::choose(Action action) {
  action_ = action;
  (action == Action::counter ? counter_ : random_)->setChecked(true);
  refresh();
}

void QuickActionsDialog::refresh() {
  const Translations t = texts_.translations();
  // Hiding the box keeps its contents, so a typed prefix is still there when the user returns to
  // the counter.
  counterBox_->setVisible(action_ == Action::counter);
  // The chosen one carries a check mark too, so the choice reads without its colour.
  for (Button* toggle : {counter_, random_}) {
    if (toggle->isChecked()) {
      toggle->setMaterialIcon(MaterialIcon::check);
    } else {
      toggle->clearMaterialIcon();
    }
  }
  // The label sits inside counterBox_, so an invalid prefix shows no error while random names are
  // chosen.
  prefixError_->setVisible(!prefixValid_);
  // With the prefix "img_" the sample is "img_04.jpg" when padded and "img_4.jpg" when not.
  const QString sample = action_ == Action::random
                             ? randomExample_ + QStringLiteral(".jpg")
                             : prefix_->text() + (padZero_->isChecked() ? QStringLiteral("04.jpg")
                                                                        : QStringLiteral("4.jpg"));
  example_->setText(t.general().example() + QStringLiteral(": ") + sample);
}

// A bad prefix blocks only the counter: the dialog stays open with the error in view. Random names
// do not use the prefix, so whatever was typed there does not hold them back.
void QuickActionsDialog::confirm() {
  if (action_ == Action::random) {
    selection_.applyRandom();
  } else {
    if (!prefixValid_) return;
    selection_.applyCounter(padZero_->isChecked(), prefix_->text(), sortFirst_->isChecked());
  }
  accept();
}

}  // namespace bryndle
