/*
 * Puts notices, a busy overlay and one question on the navigator as routes. Alerts close only
 * themselves, while the notice sheets take the user back to the first route; openPlatformNotice
 * picks between the two by platform. The awaitable notices finish when their route has ended,
 * whatever ended it, whereas the error dialog and the overlay return right after the push. The
 * cancel question adds an answer channel, which its buttons resolve and the end of the route
 * closes.
 */
#include "dialogs/notice_dialogs.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

#include "common/util/peer_text.h"
#include "config/foundation/navigator.h"
#include "config/foundation/theme.h"
#include "core/answer_channel.h"
#include "dialogs/dialog_frames.h"
#include "gen/locale_settings.h"
#include "provider/animation_switch.h"
#include "util/platform.h"
#include "widget/busy_ring.h"
#include "widget/icons.h"

namespace bryndle {
namespace {

// The loading overlay: the ring alone, centred over the dimmed window.
class LoadingOverlay : public QWidget {
 public:
  explicit LoadingOverlay(bool animate) {
    setObjectName(QStringLiteral("loadingDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* ring = new BusyRing(48, animate);
    ring->setObjectName(QStringLiteral("busyIndicator"));
    layout->addWidget(ring, 0, Qt::AlignCenter);
  }
};

// The dialog and its route get the same name, so one string finds either of them.
std::unique_ptr<ScreenRoute> alertRoute(const QString& name, AlertDialog* dialog) {
  dialog->setObjectName(name);
  return std::make_unique<ScreenRoute>(name, RouteKind::dialog, dialog);
}

// An alert dialog with a text and "Close", which closes only the dialog.
ScreenRoute* pushCloseOnlyAlert(DialogDependencies dialogs, const QString& name,
                                const QString& title, const QString& text, bool selectable) {
  auto* dialog = new AlertDialog(title);
  dialog->addText(text, selectable);
  QPushButton* close = dialog->addAction(dialogs.locale.translations().general().close(),
                                         QStringLiteral("closeButton"));
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  return dialogs.navigator->push(alertRoute(name, dialog));
}

// A bottom sheet whose only button, "Close", closes every page above the home page.
ScreenRoute* pushCloseAllSheet(DialogDependencies dialogs, const QString& name,
                               const QString& title, const QString& text) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  QPushButton* close = makeDialogButton(dialogs.locale.translations().general().close(),
                                        QStringLiteral("closeButton"), ButtonKind::filled);
  layout->addWidget(close, 0, Qt::AlignCenter);
  auto* sheet = new CustomBottomSheet(title, text, row);
  sheet->setObjectName(name);
  Navigator* navigator = dialogs.navigator;
  // The sheet lies above the first route, so popUntil removes it together with the pages under it:
  // home, page, sheet becomes home. The lambda holds only the navigator, and so needs nothing from
  // the sheet while that is being removed.
  QObject::connect(close, &QPushButton::clicked, navigator,
                   [navigator] { navigator->popUntil(navigator->first()); });
  return navigator->push(std::make_unique<ScreenRoute>(name, RouteKind::sheet, sheet),
                         PageTransition::none);
}

// Finishes when `route` has ended.
QCoro::Task<> openPlatformNotice(DialogDependencies dialogs, QString name, QString title,
                                 QString text) {
  // The strings are taken by value because this is a coroutine: references to a caller's
  // temporaries could dangle once it suspends.
  ScreenRoute* route = checkPlatformIsDesktop(PlatformEnvironment::current())
                           ? pushCloseOnlyAlert(dialogs, name, title, text, false)
                           : pushCloseAllSheet(dialogs, name, title, text);
  // Nothing suspends between the push and this call, so the route is still there when the wait for
  // its end is set up.
  auto closed = untilEnded(route);
  co_await std::move(closed);
}

}  // namespace

// The route is dropped, so a caller cannot wait for this dialog or take it away later.
void showErrorDialog(DialogDependencies dialogs, const QString& message) {
  pushCloseOnlyAlert(dialogs, QStringLiteral("errorDialog"),
                     dialogs.locale.translations().dialogs().errorDialog().title(),
                     // An error may quote a peer's answer or a name it sent.
                     withoutHiddenMarks(message), true);
}

QCoro::Task<> showNoPermissionDialog(DialogDependencies dialogs) {
  const auto texts = dialogs.locale.translations().dialogs().noPermission();
  // An alert on every platform, unlike openPlatformNotice: closing it leaves the page that asked
  // for the permission open.
  ScreenRoute* route = pushCloseOnlyAlert(dialogs, QStringLiteral("noPermissionDialog"),
                                          texts.title(), texts.content(), false);
  auto closed = untilEnded(route);
  co_await std::move(closed);
}

QPointer<ScreenRoute> showLoadingDialog(DialogDependencies dialogs) {
  // Without an animation switch the ring is animated. The setting is read once, so changing it
  // later does not affect an overlay already shown.
  const bool animate = !dialogs.animations || dialogs.animations->enabled();
  auto route = std::make_unique<ScreenRoute>(QStringLiteral("loadingDialog"), RouteKind::dialog,
                                             new LoadingOverlay(animate));
  // Going back and pressing beside it leave it where it is.
  route->setLeaveInterceptor([] {});
  // The interceptor has to be set before this line, since the move leaves `route` empty. The
  // returned QPointer turns null when the route is destroyed, so the opener can keep it across a
  // wait.
  return dialogs.navigator->push(std::move(route), PageTransition::none);
}

QCoro::Task<> showNoFilesDialog(DialogDependencies dialogs) {
  const auto texts = dialogs.locale.translations().dialogs().noFiles();
  // A sheet on every platform, so closing it with the button also leaves the page where files were
  // missing.
  ScreenRoute* route =
      pushCloseAllSheet(dialogs, QStringLiteral("noFilesDialog"), texts.title(), texts.content());
  auto closed = untilEnded(route);
  co_await std::move(closed);
}

QCoro::Task<std::optional<bool>> showCancelSessionDialog(DialogDependencies dialogs,
                                                         QPointer<ScreenRoute>* opened) {
  const Translations t = dialogs.locale.translations();
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  QPushButton* keepGoing = makeDialogButton(t.general().continueLabel(),
                                            QStringLiteral("continueButton"), ButtonKind::text);
  Button* cancel =
      makeDialogButton(t.general().cancel(), QStringLiteral("cancelButton"), ButtonKind::tonal);
  cancel->setMaterialIcon(MaterialIcon::close);
  // Three equal stretches share the spare width before, between and after the two buttons.
  layout->addStretch(1);
  layout->addWidget(keepGoing);
  layout->addStretch(1);
  layout->addWidget(cancel);
  layout->addStretch(1);
  auto* sheet = new CustomBottomSheet(t.dialogs().cancelSession().title(),
                                      t.dialogs().cancelSession().content(), row);
  sheet->setObjectName(QStringLiteral("cancelSessionDialog"));

  AnswerChannel<bool> answer;
  Navigator* navigator = dialogs.navigator;
  ScreenRoute* route = navigator->push(
      std::make_unique<ScreenRoute>(QStringLiteral("cancelSessionDialog"), RouteKind::sheet, sheet),
      PageTransition::none);
  QPointer<ScreenRoute> guarded = route;
  // Written before the first suspension, so the caller has the route as soon as the call returns
  // its task. `opened` is not touched after that and need not outlive the call.
  if (opened) *opened = guarded;
  // Resolving comes before popping: the pop ends the route, whose handler closes the channel, and
  // in the other order the user's choice would be lost. The guard skips the pop when the route is
  // already gone.
  auto answerWith = [answer, navigator, guarded](bool value) mutable {
    answer.resolve(value);
    if (guarded) navigator->pop(guarded);
  };
  QObject::connect(keepGoing, &QPushButton::clicked, sheet,
                   [answerWith]() mutable { answerWith(false); });
  QObject::connect(cancel, &QPushButton::clicked, sheet,
                   [answerWith]() mutable { answerWith(true); });
  // Covers each end without a button, such as the caller popping the route it got through
  // `opened`; the wait then yields nothing. After a button press the channel already holds its
  // answer.
  QObject::connect(route, &ScreenRoute::ended, route, [answer]() mutable { answer.close(); });
  co_return co_await answer.wait();
}

QCoro::Task<> openEncryptionDisabledNotice(DialogDependencies dialogs) {
  const auto texts = dialogs.locale.translations().dialogs().encryptionDisabledNotice();
  auto notice = openPlatformNotice(dialogs, QStringLiteral("encryptionDisabledNotice"),
                                   texts.title(), texts.content());
  co_await std::move(notice);
}

QCoro::Task<> openCannotOpenFileDialog(DialogDependencies dialogs, QString path) {
  const auto texts = dialogs.locale.translations().dialogs().cannotOpenFile();
  // A file that is still there was refused by every program: asking whether it moved would
  // send the user looking for it.
  const bool present = QFileInfo(path).isFile();
  // isFile() is false for a folder as well as for a missing path, so both get the general text,
  // and only an existing file gets the one about no program. The check is made once, before the
  // notice is pushed.
  auto notice = openPlatformNotice(dialogs, QStringLiteral("cannotOpenFileDialog"), texts.title(),
                                   present ? texts.noProgram(path) : texts.content(path));
  co_await std::move(notice);
}

}  // namespace bryndle
