#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "dialogs/dialog_dependencies.h"
#include "dialogs/dialog_frames.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace bryndle {

class LocaleSettings;

// Six characters drawn with equal chance from digits and letters that are not easily
// confused, from the system's secure random source.
QString generatePin();

// "Enter PIN": one input, focused, hiding what is typed when `obscure` is set, prefilled
// with a generated PIN when `generate` is set, and "Invalid PIN" under it when `showInvalid`
// is set. Enter and "Confirm" answer the text as typed (even empty); "Cancel" nothing.
// Object names: "pinDialog", "pinInput", "invalidPinText", "cancelButton", "confirmButton".
class PinDialog : public AlertDialog {
  Q_OBJECT
 public:
  PinDialog(const LocaleSettings& locale, bool showInvalid, bool obscure, bool generate,
            QWidget* parent = nullptr);
  QLineEdit* input() const { return input_; }

 Q_SIGNALS:
  // The user's answer, once, just before the dialog closes.
  void answered(QString text);

 private:
  QLineEdit* input_;
};

// "Type message": a text of any number of lines, prefilled with `initial`. "Confirm"
// answers the text as typed (even empty); "Cancel" nothing.
// Object names: "messageInputDialog", "messageInput", "cancelButton", "confirmButton".
class MessageInputDialog : public AlertDialog {
  Q_OBJECT
 public:
  MessageInputDialog(const LocaleSettings& locale, const std::optional<QString>& initial,
                     QWidget* parent = nullptr);
  QPlainTextEdit* input() const { return input_; }

 Q_SIGNALS:
  void answered(QString text);

 private:
  QPlainTextEdit* input_;
};

// Push the dialog on the navigator and answer what the user typed, or nothing
// when the dialog was cancelled, dismissed or removed by the application.
QCoro::Task<std::optional<QString>> askPin(DialogDependencies dialogs, bool showInvalid,
                                           bool obscure = true, bool generate = false);
QCoro::Task<std::optional<QString>> askMessage(DialogDependencies dialogs,
                                               std::optional<QString> initial);

}  // namespace bryndle
