/*
 * Builds the two text-entry dialogs and turns each into a question that can be awaited. askPin and
 * askMessage create a dialog and hand it to pushAndAnswer, which pushes it as a route and waits on
 * an answer channel. The dialog's answered signal resolves that channel with the text, and the end
 * of the route closes it without one.
 */
#include "dialogs/input_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "config/foundation/navigator.h"
#include "core/answer_channel.h"
#include "gen/locale_settings.h"

namespace bryndle {
namespace {

// Pushes `dialog`, answers what its `answered` signal carries, or nothing once its route
// ended without one.
template <class Dialog>
QCoro::Task<std::optional<QString>> pushAndAnswer(DialogDependencies dialogs, QString name,
                                                  Dialog* dialog) {
  // The two lambdas below hold copies of the channel, and the wait depends on those copies sharing
  // one state with it.
  AnswerChannel<QString> answer;
  QObject::connect(dialog, &Dialog::answered, dialog,
                   [answer](const QString& text) mutable { answer.resolve(text); });
  ScreenRoute* route =
      dialogs.navigator->push(std::make_unique<ScreenRoute>(name, RouteKind::dialog, dialog));
  // Confirming also ends the route, so this close follows the resolve as well; the answer given
  // first has to stand.
  QObject::connect(route, &ScreenRoute::ended, route, [answer]() mutable { answer.close(); });
  co_return co_await answer.wait();
}

}  // namespace

QString generatePin() {
  static const QString alphabet =
      QStringLiteral("346789ABCDEFGHJKLMNPQRTUVWXYabcdefghijkmnpqrtwxyz");
  QString pin;
  // The alphabet has 49 characters and bounded(49) yields 0 to 48, so at() stays in range. Draws
  // are independent, so a character may repeat.
  for (int i = 0; i < 6; ++i)
    pin += alphabet.at(static_cast<qsizetype>(
        QRandomGenerator::system()->bounded(static_cast<quint32>(alphabet.size()))));
  return pin;
}

PinDialog::PinDialog(const LocaleSettings& locale, bool showInvalid, bool obscure, bool generate,
                     QWidget* parent)
    : AlertDialog(locale.translations().dialogs().pin().title(), parent), input_(new QLineEdit) {
  const Translations t = locale.translations();
  setObjectName(QStringLiteral("pinDialog"));
  input_->setObjectName(QStringLiteral("pinInput"));
  // Password mode hides only the display: text() still returns the real characters, so the answer
  // is the same either way. A generated PIN is masked too when both flags are set.
  if (obscure) input_->setEchoMode(QLineEdit::Password);
  if (generate) input_->setText(generatePin());
  contentLayout()->addWidget(input_);
  if (showInvalid) {
    QLabel* invalid = addText(t.dialogs().pin().invalidPin());
    invalid->setObjectName(QStringLiteral("invalidPinText"));
    invalid->setStyleSheet(QStringLiteral("color: #ff9800;"));
  }
  QPushButton* cancel = addAction(t.general().cancel(), QStringLiteral("cancelButton"));
  QPushButton* confirm =
      addAction(t.general().confirm(), QStringLiteral("confirmButton"), ButtonKind::filled);
  // The signal goes out before accept(), because closing ends the route, and a channel closed
  // first would lose the text.
  const auto answer = [this] {
    Q_EMIT answered(input_->text());
    accept();
  };
  connect(input_, &QLineEdit::returnPressed, this, answer);
  connect(confirm, &QPushButton::clicked, this, answer);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  setFocusProxy(input_);
  // Focus is requested from the event loop, after the caller has had the chance to push the
  // dialog. With the input as context, the call is dropped if the input is destroyed first.
  QTimer::singleShot(0, input_, [input = input_] { input->setFocus(Qt::OtherFocusReason); });
}

MessageInputDialog::MessageInputDialog(const LocaleSettings& locale,
                                       const std::optional<QString>& initial, QWidget* parent)
    : AlertDialog(locale.translations().dialogs().messageInput().title(), parent),
      input_(new QPlainTextEdit) {
  const Translations t = locale.translations();
  setObjectName(QStringLiteral("messageInputDialog"));
  setMinimumWidth(360);
  input_->setObjectName(QStringLiteral("messageInput"));
  input_->setPlainText(initial.value_or(QString()));
  // Tab moves on to the buttons instead of inserting a tab character. Enter adds a line here, so
  // confirming is left to the button.
  input_->setTabChangesFocus(true);
  input_->setMinimumHeight(100);
  contentLayout()->addWidget(input_);
  QPushButton* cancel = addAction(t.general().cancel(), QStringLiteral("cancelButton"));
  QPushButton* confirm =
      addAction(t.general().confirm(), QStringLiteral("confirmButton"), ButtonKind::filled);
  connect(confirm, &QPushButton::clicked, this, [this] {
    Q_EMIT answered(input_->toPlainText());
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  setFocusProxy(input_);
  QTimer::singleShot(0, input_, [input = input_] { input->setFocus(Qt::OtherFocusReason); });
}

QCoro::Task<std::optional<QString>> askPin(DialogDependencies dialogs, bool showInvalid,
                                           bool obscure, bool generate) {
  return pushAndAnswer(dialogs, QStringLiteral("pinDialog"),
                       new PinDialog(dialogs.locale, showInvalid, obscure, generate));
}

QCoro::Task<std::optional<QString>> askMessage(DialogDependencies dialogs,
                                               std::optional<QString> initial) {
  return pushAndAnswer(dialogs, QStringLiteral("messageInputDialog"),
                       new MessageInputDialog(dialogs.locale, initial));
}

}  // namespace bryndle
