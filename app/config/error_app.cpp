/*
 * Shows a start-up error as plain text twice over: the constructor fills the field with the bare
 * error, and the first show event schedules a refill that puts the version above it.
 */
#include "config/error_app.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "config/foundation/first_frame.h"
#include "util/app_version.h"

namespace bryndle {

ErrorApp::ErrorApp(QString error, std::optional<QString> stackTrace, QWidget* parent)
    : QWidget(parent), error_(std::move(error)), stackTrace_(std::move(stackTrace)) {
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  setWindowTitle(windowTitleText());
  field_ = new QPlainTextEdit(this);
  field_->setReadOnly(true);
  field_->setFrameShape(QFrame::StyledPanel);
  field_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Error texts may come from files or peers: shown as plain text, never as markup.
  field_->setPlainText(errorText());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(field_);
}

void ErrorApp::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget gets a show event each time it is shown again; the flag keeps the refill to the first
  // one.
  if (shown_) return;
  shown_ = true;
  runAfterFirstFrame(this, [this] {
    field_->setPlainText(QStringLiteral("Skiffra ") + appVersionName() + QStringLiteral(" (") +
                         appBuildNumber() + QStringLiteral(")\n\n") + errorText());
  });
}

QString ErrorApp::errorText() const {
  return QStringLiteral("Error: ") + error_ + QStringLiteral("\n\n") +
         stackTrace_.value_or(QString());
}

// Reads the field rather than the stored error, so the result gains the version lines once the
// refill has run.
QString ErrorApp::text() const { return field_->toPlainText(); }

}  // namespace bryndle
