/*
 * Lets the user add, edit and delete favourite devices. openFavoriteEditDialog and
 * askFavoriteDelete push a dialog on the navigator and finish when the user is done with it. In
 * the edit dialog, confirm either probes the typed address and stores the device that answers, or
 * writes the changed favourite without a probe; askDelete first asks through the second dialog.
 * Both are coroutines that nobody awaits, so they report failures on the dialog's error line and
 * check after a wait that the dialog still exists.
 */
#include "dialogs/favorite_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>

#include "common/isolate/isolate_error.h"
#include "common/isolate/isolate_task_stream.h"
#include "common/util/peer_text.h"
#include "config/foundation/color_scheme.h"
#include "config/foundation/navigator.h"
#include "core/answer_channel.h"
#include "dialogs/notice_dialogs.h"
#include "gen/locale_settings.h"
#include "provider/favorites_service.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/settings_service.h"
#include "widget/icons.h"

namespace bryndle {
namespace {

// An exception_ptr can be read only by rethrowing it, so `error` must hold an exception. One that
// is not a std::exception has no text to show and gets the general one.
QString errorTextOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return QString::fromUtf8(caught.what());
  } catch (...) {
    return unexpectedEndOfStreamText();
  }
}

// Spaces around the number are allowed: " 8080 " gives 8080. Empty text, "80a" and a number too
// large for int give nothing.
std::optional<int> wholeNumber(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

// Finishes once `route` has ended, however it went.
QLineEdit* addField(QVBoxLayout* layout, const QString& label, const QString& objectName) {
  auto* caption = new QLabel(label);
  caption->setTextFormat(Qt::PlainText);
  layout->addWidget(caption);
  auto* input = new QLineEdit;
  input->setObjectName(objectName);
  layout->addWidget(input);
  return input;
}

}  // namespace

// The parameters are taken by value because they are kept in the coroutine's frame across the
// wait. A null `isolates` throws inside the coroutine, so the exception reaches the caller at its
// co_await, like a failed probe.
static QCoro::Task<Device> probeThroughWorker(IsolateController* isolates, QString ip, int port,
                                              bool https) {
  if (!isolates) throw IsolateError(unexpectedEndOfStreamText());
  auto probe = isolates->dispatch(IsolateTargetHttpDiscoveryAction{std::move(ip), port, https});
  co_return co_await std::move(probe);
}

FavoriteProbe workerFavoriteProbe(IsolateController* isolates) {
  // The workers outlive every dialog; the probe's frame holds no reference into the dialog.
  return [isolates](QString ip, int port, bool https) {
    // The lambda only forwards and is no coroutine itself: its captures live in the closure, which
    // the dialog holds as probe_, and would be gone if the dialog were deleted during a wait.
    return probeThroughWorker(isolates, std::move(ip), port, https);
  };
}

FavoriteDeleteDialog::FavoriteDeleteDialog(const LocaleSettings& locale,
                                           const FavoriteDevice& favorite, QWidget* parent)
    : AlertDialog(locale.translations().dialogs().favoriteDeleteDialog().title(), parent) {
  const Translations t = locale.translations();
  setObjectName(QStringLiteral("favoriteDeleteDialog"));
  addText(t.dialogs().favoriteDeleteDialog().content(displayPeerText(favorite.alias)));
  QPushButton* cancel = addAction(t.general().cancel(), QStringLiteral("cancelButton"));
  QPushButton* remove =
      addAction(t.general().deleteLabel(), QStringLiteral("deleteButton"), ButtonKind::filled);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(remove, &QPushButton::clicked, this, [this] {
    // `answered` must go out before accept(), which may end the route: askFavoriteDelete closes
    // its channel at that point. Cancel sends no answer at all.
    Q_EMIT answered(true);
    accept();
  });
}

FavoriteEditDialog::FavoriteEditDialog(FavoriteDialogDependencies dependencies,
                                       std::optional<FavoriteDevice> favorite,
                                       std::optional<Device> device, FavoriteProbe probe,
                                       QWidget* parent)
    : AlertDialog(favorite ? dependencies.dialogs.locale.translations()
                                 .dialogs()
                                 .favoriteEditDialog()
                                 .titleEdit()
                           : dependencies.dialogs.locale.translations()
                                 .dialogs()
                                 .favoriteEditDialog()
                                 .titleAdd(),
                  parent),
      dependencies_(dependencies),
      favorite_(std::move(favorite)),
      probe_(probe ? std::move(probe) : workerFavoriteProbe(dependencies.isolates)),
      errorLine_(new QWidget),
      confirm_(nullptr) {
  // `favorite` has been moved into favorite_, so the body reads the member; the base class is
  // built first and could still choose the title from the parameter.
  const Translations t = dependencies_.dialogs.locale.translations();
  const auto texts = t.dialogs().favoriteEditDialog();
  setObjectName(QStringLiteral("favoriteEditDialog"));
  setMinimumWidth(320);
  QVBoxLayout* content = contentLayout();
  name_ = addField(content, texts.name(), QStringLiteral("favoriteNameInput"));
  name_->setPlaceholderText(texts.auto_());
  ip_ = addField(content, texts.ip(), QStringLiteral("favoriteIpInput"));
  port_ = addField(content, texts.port(), QStringLiteral("favoritePortInput"));
  port_->setInputMethodHints(Qt::ImhDigitsOnly);

  // A device's own values win over those of the favourite: with both given, a device without an ip
  // still shows the favourite's ip.
  ip_->setText(device && device->ip ? *device->ip : favorite_ ? favorite_->ip : QString());
  name_->setText(device ? device->alias : favorite_ ? favorite_->alias : QString());
  // The port comes from the first source there is: device, favourite, settings, and 0 when there
  // are no settings.
  const int port = device                   ? device->port
                   : favorite_              ? favorite_->port
                   : dependencies_.settings ? dependencies_.settings->state().port
                                            : 0;
  port_->setText(QString::number(port));

  if (favorite_) {
    auto* remove = new QPushButton(materialIcon(MaterialIcon::delete_, QColor(kWarningOrange), 20),
                                   t.general().deleteLabel());
    remove->setObjectName(QStringLiteral("favoriteDeleteButton"));
    remove->setFlat(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 0; text-align: left; }")
            .arg(QColor(kWarningOrange).name()));
    // The task is dropped on purpose: a QCoro coroutine runs on without its Task object, so
    // askDelete has to watch for the end of the dialog itself.
    connect(remove, &QPushButton::clicked, this, [this] { static_cast<void>(askDelete()); });
    content->addWidget(remove, 0, Qt::AlignLeft);
  }

  errorLine_->setObjectName(QStringLiteral("favoriteError"));
  auto* errorRow = new QHBoxLayout(errorLine_);
  errorRow->setContentsMargins(0, 0, 0, 0);
  auto* errorText = new QLabel(t.general().error());
  errorText->setTextFormat(Qt::PlainText);
  errorText->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(kWarningOrange).name()));
  errorRow->addWidget(errorText);
  auto* info = new QToolButton;
  info->setObjectName(QStringLiteral("favoriteErrorInfoButton"));
  info->setAutoRaise(true);
  info->setCursor(Qt::PointingHandCursor);
  info->setIcon(materialIcon(MaterialIcon::info, QColor(kWarningOrange), 20));
  connect(info, &QToolButton::clicked, this, [this] {
    if (lastError_) showErrorDialog(dependencies_.dialogs, *lastError_);
  });
  errorRow->addWidget(info);
  errorRow->addStretch(1);
  errorLine_->setVisible(false);
  content->addWidget(errorLine_);

  QPushButton* cancel = addAction(t.general().cancel(), QStringLiteral("cancelButton"));
  confirm_ = addAction(t.general().confirm(), QStringLiteral("confirmButton"), ButtonKind::filled);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, [this] { static_cast<void>(confirm()); });

  if (!favorite_ && !device) {
    setFocusProxy(ip_);
    // Focus waits for the next turn of the event loop, when the dialog has had its chance to be
    // shown. With ip_ as context the call is dropped if the field is deleted first.
    QTimer::singleShot(0, ip_, [input = ip_] { input->setFocus(Qt::OtherFocusReason); });
  }
}

// Locks the form while a probe runs, so that the address on screen stays the one being tested.
// probing_ also makes confirm return at once, and Cancel stays usable.
void FavoriteEditDialog::setProbing(bool probing) {
  probing_ = probing;
  name_->setEnabled(!probing);
  ip_->setEnabled(!probing);
  port_->setEnabled(!probing);
  confirm_->setEnabled(!probing);
}

QCoro::Task<> FavoriteEditDialog::confirm() {
  // The dialog may close while a probe or a write runs: after each wait only `self` is used.
  const QPointer<FavoriteEditDialog> self(this);
  // Copied into the frame, since the write after the probe must not reach dependencies_ through a
  // dialog that may be deleted by then.
  const FavoriteDialogDependencies services = dependencies_;
  const QString ip = ip_->text();
  const QString portText = port_->text();
  if (ip.isEmpty() || portText.isEmpty() || probing_) co_return;

  if (!favorite_) {
    const std::optional<int> port = wholeNumber(portText);
    if (!port) co_return;
    const QString name = name_->text().trimmed();
    const bool https = services.settings ? services.settings->state().https : true;
    setProbing(true);
    std::exception_ptr failure;
    try {
      auto probe = probe_(ip, *port, https);
      const Device found = co_await std::move(probe);
      // Thrown rather than returned, so that a missing service shows up on the error line like a
      // failed probe.
      if (!services.favorites) throw IsolateError(unexpectedEndOfStreamText());
      // The fingerprint comes from the device that answered, the ip and port from the user's
      // input. An empty name falls back to the alias the device reported.
      auto added = services.favorites->dispatchAsync(AddFavoriteAction{FavoriteDevice::fromValues(
          found.fingerprint, ip, *port, name.isEmpty() ? found.alias : name)});
      co_await std::move(added);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    if (!failure) {
      self->accept();
      co_return;
    }
    self->lastError_ = errorTextOf(failure);
    self->errorLine_->setVisible(true);
    self->setProbing(false);
    co_return;
  }

  const QString name = name_->text().trimmed();
  const std::optional<int> port = wholeNumber(portText);
  if (name.isEmpty() || !port || !services.favorites) co_return;
  FavoriteDevice changed = *favorite_;
  changed.ip = ip;
  changed.port = *port;
  changed.alias = name;
  // Once set, the mark stays. With the alias "Fox" and no mark, saving "Fox" leaves it false,
  // while "Desk" sets it.
  changed.customAlias = favorite_->customAlias || name != favorite_->alias;
  std::exception_ptr failure;
  try {
    auto updated = services.favorites->dispatchAsync(UpdateFavoriteAction{changed});
    co_await std::move(updated);
  } catch (...) {
    // A write that failed changed nothing; the user sees why and may try again.
    failure = std::current_exception();
  }
  if (!self) co_return;
  self->lastError_ = failure ? std::optional(errorTextOf(failure)) : std::nullopt;
  self->errorLine_->setVisible(failure != nullptr);
}

QCoro::Task<> FavoriteEditDialog::askDelete() {
  const QPointer<FavoriteEditDialog> self(this);
  const FavoriteDialogDependencies services = dependencies_;
  // favorite_ must be set: the button that leads here exists only when editing. The copy serves
  // the removal after the wait.
  const FavoriteDevice favorite = *favorite_;
  auto asked = askFavoriteDelete(services.dialogs, favorite);
  const std::optional<bool> remove = co_await std::move(asked);
  // No value means the question was closed without an answer. The edit dialog may meanwhile be
  // gone, or closed but not yet deleted, which isVisible() catches; nothing is removed then.
  if (!remove || !*remove || !self || !self->isVisible()) co_return;
  if (services.favorites) {
    try {
      auto removed = services.favorites->dispatchAsync(RemoveFavoriteAction{favorite.fingerprint});
      co_await std::move(removed);
    } catch (const std::exception& error) {
      if (self) {
        self->lastError_ = QString::fromUtf8(error.what());
        self->errorLine_->setVisible(true);
      }
      co_return;
    }
  }
  if (self) self->accept();
}

QCoro::Task<> openFavoriteEditDialog(FavoriteDialogDependencies dependencies,
                                     std::optional<FavoriteDevice> favorite,
                                     std::optional<Device> device, FavoriteProbe probe) {
  auto* dialog = new FavoriteEditDialog(dependencies, std::move(favorite), std::move(device),
                                        std::move(probe));
  QPointer<ScreenRoute> route = dependencies.dialogs.navigator->push(std::make_unique<ScreenRoute>(
      QStringLiteral("favoriteEditDialog"), RouteKind::dialog, dialog));
  auto ended = untilEnded(route);
  co_await std::move(ended);
}

QCoro::Task<std::optional<bool>> askFavoriteDelete(DialogDependencies dialogs,
                                                   FavoriteDevice favorite) {
  auto* dialog = new FavoriteDeleteDialog(dialogs.locale, favorite);
  AnswerChannel<bool> answer;
  QObject::connect(dialog, &FavoriteDeleteDialog::answered, dialog,
                   [answer](bool remove) mutable { answer.resolve(remove); });
  ScreenRoute* route = dialogs.navigator->push(std::make_unique<ScreenRoute>(
      QStringLiteral("favoriteDeleteDialog"), RouteKind::dialog, dialog));
  // Cancel, or a route ended in another way, gives no `answered` signal; closing the channel ends
  // the wait then, which would otherwise last forever. The lambdas hold copies that share one
  // channel with `answer`.
  QObject::connect(route, &ScreenRoute::ended, route, [answer]() mutable { answer.close(); });
  co_return co_await answer.wait();
}

}  // namespace bryndle
