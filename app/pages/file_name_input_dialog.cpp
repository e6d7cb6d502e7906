/*
 * Checks a typed file name and runs the dialog that asks for it. One check serves two paths: a
 * change of the text runs it to show or hide the error line, and Enter or the confirm button runs
 * it again on the final text. Only a passing name is emitted, trimmed and perhaps extended, before
 * the dialog closes.
 */
#include "pages/file_name_input_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/util/peer_text.h"
#include "common/util/windows_file_name.h"
#include "config/foundation/color_scheme.h"
#include "dialogs/dialog_frames.h"
#include "gen/locale_settings.h"
#include "widget/controls.h"

namespace bryndle {

// For an original ending in .jpg, a typed " trip " is trimmed to "trip", passes the Windows test,
// has no dot and comes back as "trip.jpg". A result holds either a name with an empty error or an
// error text without a name.
FileNameCheck checkFileNameInput(const QString& original, const QString& typed,
                                 const LocaleSettings& texts) {
  const Translations t = texts.translations();
  // Tested before trimming: a text of spaces alone passes here and reaches the Windows test as an
  // empty name.
  if (typed.isEmpty()) return {std::nullopt, t.sanitization().empty()};
  QString name = typed.trimmed();
  if (!isValidWindowsFileName(name)) return {std::nullopt, t.sanitization().invalid()};
  const QString extension = lastSegmentExtension(original);
  // One dot anywhere is enough to keep the name as typed: "v1.2" for a .zip original stays "v1.2".
  if (!name.contains(QLatin1Char('.')) && !extension.isEmpty()) {
    const QString withExtension = name + u'.' + extension;
    // An offered extension that cannot be part of a name is left out rather than kept.
    if (isValidWindowsFileName(withExtension)) name = withExtension;
  }
  return {name, QString()};
}

FileNameInputDialog::FileNameInputDialog(const LocaleSettings& texts, QString originalName,
                                         QString initialName, QWidget* parent)
    : QDialog(parent), texts_(texts), original_(std::move(originalName)) {
  setObjectName(QStringLiteral("fileNameInputDialog"));
  const Translations t = texts_.translations();
  setWindowTitle(t.dialogs().fileNameInput().title());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  // As wide as the other dialogs at most; a long original name is cut, not the dialog widened.
  setMinimumWidth(AlertDialog::kMinimumWidth);
  setMaximumWidth(AlertDialog::kMaximumWidth);
  auto* title = new QLabel(t.dialogs().fileNameInput().title());
  QFont titleFont = title->font();
  titleFont.setPixelSize(22);
  title->setFont(titleFont);
  column->addWidget(title);
  // One line, cut in the middle so that the end of the name and its extension stay readable.
  auto* original = new ElidedLabel;
  original->setObjectName(QStringLiteral("fileNameOriginal"));
  original->setElideMode(Qt::ElideMiddle);
  // Only the shown line goes through displayPeerText; original_ keeps the name as given for the
  // extension lookup.
  original->setFullText(t.dialogs().fileNameInput().original(displayPeerText(original_)));
  column->addWidget(original);
  originalLabel_ = original;
  input_ = new QLineEdit(initialName);
  input_->setObjectName(QStringLiteral("fileNameInput"));
  column->addWidget(input_);
  error_ = new QLabel;
  error_->setObjectName(QStringLiteral("fileNameError"));
  error_->setTextFormat(Qt::PlainText);
  QPalette orange = error_->palette();
  orange.setColor(QPalette::WindowText, QColor(kWarningOrange));
  error_->setPalette(orange);
  error_->hide();
  column->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = makeDialogButton(t.general().cancel(), QStringLiteral("fileNameCancelButton"),
                                  ButtonKind::text);
  auto* confirm = makeDialogButton(t.general().confirm(), QStringLiteral("fileNameConfirmButton"),
                                   ButtonKind::filled);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  column->addLayout(buttons);

  // Connected after the initial name is set, so that name is not checked until the first edit or
  // submit.
  connect(input_, &QLineEdit::textChanged, this, &FileNameInputDialog::validate);
  connect(input_, &QLineEdit::returnPressed, this, &FileNameInputDialog::submit);
  connect(confirm, &QPushButton::clicked, this, &FileNameInputDialog::submit);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  input_->setFocus();
}

std::unique_ptr<ScreenRoute> FileNameInputDialog::route(FileNameInputDialog* dialog) {
  return std::make_unique<ScreenRoute>(QStringLiteral("fileNameInput"), RouteKind::dialog, dialog);
}

// The margins count because the label sits inside them: a line that wants 400 pixels asks for 400
// + 24 + 24 = 448, which is then held between the dialog's minimum and maximum width.
QSize FileNameInputDialog::sizeHint() const {
  QSize hint = QDialog::sizeHint();
  const QMargins margins = layout()->contentsMargins();
  const int natural = originalLabel_->sizeHint().width() + margins.left() + margins.right();
  hint.setWidth(std::clamp(std::max(hint.width(), natural), minimumWidth(), maximumWidth()));
  return hint;
}

void FileNameInputDialog::validate() {
  const FileNameCheck check = checkFileNameInput(original_, input_->text(), texts_);
  error_->setText(check.error);
  error_->setVisible(!check.error.isEmpty());
}

void FileNameInputDialog::submit() {
  // accept() hides the dialog, so a second trigger, such as a click right after Enter, ends here
  // and the name is not answered twice.
  if (!isVisible()) return;
  const FileNameCheck check = checkFileNameInput(original_, input_->text(), texts_);
  error_->setText(check.error);
  error_->setVisible(!check.error.isEmpty());
  if (!check.name) return;
  Q_EMIT answered(*check.name);
  accept();
}

}  // namespace bryndle
