/*
 * Shows how one outgoing session stands and lets the user end it. rebuild() draws the page from
 * the send service's state: it runs from the constructor, on changes of the service or the
 * favourites, and on a change of language or palette. The session is looked up by its id each time
 * it is needed, as it can be gone by then. cancelAndClose() copies both devices before it cancels,
 * so that rebuild() can still draw the tiles. The route made at the end can cancel the same
 * session when the user leaves; both ways meet in cancelSendSession().
 */
#include "pages/send_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "config/foundation/color_scheme.h"
#include "config/foundation/navigator.h"
#include "config/foundation/theme.h"
#include "dialogs/notice_dialogs.h"
#include "gen/locale_settings.h"
#include "model/favorite_device.h"
#include "plugins/desktop_plugins.h"
#include "provider/device_info_service.h"
#include "provider/favorites_service.h"
#include "provider/network/local_ip_service.h"
#include "provider/network/send_notifier.h"
#include "provider/network/server_service.h"
#include "provider/security_service.h"
#include "util/taskbar_helper.h"
#include "widget/animations.h"
#include "widget/buttons.h"
#include "widget/controls.h"
#include "widget/device_tiles.h"
#include "widget/icons.h"

namespace bryndle {
namespace {

using namespace std::chrono_literals;

// A missing server, address or security service is replaced by an empty value, so the tile shows
// what is known. Without the device information the others are not even asked.
Device ownDeviceOf(const SendPage::Dependencies& services) {
  if (!services.deviceInfo) return Device{};
  const std::optional<ServerState> server =
      services.server ? services.server->state() : std::nullopt;
  return thisDevice(services.localIp ? services.localIp->state() : NetworkState{}, server,
                    services.deviceInfo->state(),
                    services.security ? services.security->state().certificateHash : QString());
}

}  // namespace

// A second call for a session that has gone finds nothing and answers false, so the button and the
// route's end may both call it.
bool cancelSendSession(SendNotifier* send, const QString& sessionId) {
  if (!send || !send->state().find(sessionId)) return false;
  send->cancelSession(sessionId);
  return true;
}

// dependencies_ is declared first in the class because send_ is copied out of it here. The locale
// and the plugins inside it are references and must outlive the page, whose destructor still uses
// the plugins.
SendPage::SendPage(Dependencies dependencies, QString sessionId, bool showAppBar, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      send_(dependencies_.send),
      sessionId_(std::move(sessionId)),
      content_(new QWidget),
      tiles_(new QVBoxLayout),
      actions_(new QWidget),
      status_(new QLabel),
      info_(new QToolButton),
      button_(new Button(ButtonKind::filled)) {
  setObjectName(QStringLiteral("sendPage"));
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  if (showAppBar) {
    auto* bar = new PageBar(QString(), dependencies_.locale);
    // Going back does not cancel here; that is left to the handler makeSendStatusRoute() puts on
    // the route's end.
    connect(bar, &PageBar::backRequested, dependencies_.navigator, &Navigator::maybePop);
    outer->addWidget(bar);
  }
  auto* centre = new QHBoxLayout;
  content_->setMaximumWidth(600);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);
  column->addStretch(1);
  tiles_->setSpacing(16);
  column->addLayout(tiles_);
  auto* actionsLayout = new QVBoxLayout(actions_);
  actionsLayout->setContentsMargins(0, 20, 0, 0);
  actionsLayout->setSpacing(20);
  auto* statusRow = new QHBoxLayout;
  statusRow->addStretch(1);
  status_->setObjectName(QStringLiteral("sendStatusText"));
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  status_->setAlignment(Qt::AlignCenter);
  statusRow->addWidget(status_);
  info_->setObjectName(QStringLiteral("sendErrorInfoButton"));
  info_->setAutoRaise(true);
  info_->setCursor(Qt::PointingHandCursor);
  info_->setIcon(materialIcon(MaterialIcon::info, QColor(kWarningOrange), 22));
  connect(info_, &QToolButton::clicked, this, [this] {
    const SendSessionState* session = send_ ? send_->state().find(sessionId_) : nullptr;
    if (session && session->errorMessage)
      showErrorDialog({dependencies_.navigator, dependencies_.locale}, *session->errorMessage);
  });
  statusRow->addWidget(info_);
  statusRow->addStretch(1);
  actionsLayout->addLayout(statusRow);
  button_->setObjectName(QStringLiteral("sendPageButton"));
  connect(button_, &QPushButton::clicked, this, &SendPage::cancelAndClose);
  actionsLayout->addWidget(button_, 0, Qt::AlignHCenter);
  column->addWidget(new InitialFadeTransition(actions_, 300ms, 400ms, dependencies_.animations));
  column->addStretch(1);
  centre->addStretch(0);
  centre->addWidget(content_, 1);
  centre->addStretch(0);
  outer->addLayout(centre, 1);

  if (send_) connect(send_.get(), &ServiceBase::changed, this, &SendPage::rebuild);
  if (dependencies_.favorites)
    connect(dependencies_.favorites, &ServiceBase::changed, this, &SendPage::rebuild);
  rebuild();
}

SendPage::~SendPage() { TaskbarHelper::clearProgressBar(dependencies_.plugins.taskbar); }

void SendPage::cancelAndClose() {
  const SendSessionState* session = send_ ? send_->state().find(sessionId_) : nullptr;
  if (session) {
    // Copied before the cancel, which removes the session that the pointer leads to. A rebuild set
    // off by the removal then finds keptTarget_ and leaves the tiles in view while the page
    // closes.
    keptOwn_ = ownDeviceOf(dependencies_);
    keptTarget_ = session->target;
    cancelSendSession(send_.get(), sessionId_);
  }
  // The pop comes last, and no member is used after it, since it may end the page. route_ is null
  // when no route was set or the route has been destroyed; then nothing is popped.
  if (route_) dependencies_.navigator->pop(route_);
}

void SendPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
    // The tile key holds neither language nor palette, so without this the tiles would be kept as
    // they are; the arrow's pixmap, for one, is drawn in the palette's text colour.
    built_ = false;
    rebuild();
  }
}

void SendPage::rebuild() {
  const SendSessionState* session = send_ ? send_->state().find(sessionId_) : nullptr;
  const std::optional<SessionStatus> status =
      session ? std::optional(session->status) : std::nullopt;
  // lastStatus_ is empty both before the first run and when no session was found. statusSeen_
  // tells the two apart, so a first run without a session still clears the taskbar; later runs
  // with an unchanged status leave it alone.
  if (!statusSeen_ || status != lastStatus_) {
    statusSeen_ = true;
    lastStatus_ = status;
    if (status) {
      TaskbarHelper::visualizeStatus(dependencies_.plugins.taskbar, *status);
    } else {
      TaskbarHelper::clearProgressBar(dependencies_.plugins.taskbar);
    }
  }
  if (!session && !keptTarget_) {
    content_->setVisible(false);
    return;
  }
  content_->setVisible(true);
  const Device target = session ? session->target : *keptTarget_;
  std::optional<QString> favouriteName;
  if (dependencies_.favorites) {
    if (const auto favourite = findDevice(dependencies_.favorites->state(), target))
      favouriteName = favourite->alias;
  }
  // A favourite without an address gives a key such as "f1|Desk|Mine|". This device is not part of
  // it, so a change of this device alone does not make the tiles anew.
  const QString key = target.fingerprint + QLatin1Char('|') + target.alias + QLatin1Char('|') +
                      favouriteName.value_or(QString()) + QLatin1Char('|') +
                      target.ip.value_or(QString());
  if (!built_ || key != targetKey_) {
    // The tiles are made again only when what they show changed (never inside their own
    // signals: they have none that lead here).
    built_ = true;
    targetKey_ = key;
    // The transitions play for the first tiles; later ones are put in place directly, so a new
    // favourite name does not replay them.
    const bool first = ownTile_ == nullptr;
    for (QWidget* old : {ownTile_, targetTile_}) {
      if (!old) continue;
      tiles_->removeWidget(old);
      // deleteLater() acts when control is back in the event loop. Until then the old widget is
      // out of the layout but still a child of the page, so it is hidden to keep it from lying
      // over the new one.
      old->hide();
      old->deleteLater();
    }
    auto* own = new DeviceListTile(keptOwn_.value_or(ownDeviceOf(dependencies_)), std::nullopt,
                                   dependencies_.locale);
    own->setObjectName(QStringLiteral("ownDeviceTile"));
    ownTile_ = first
                   ? static_cast<QWidget*>(new InitialSlideTransition(
                         own, QPointF(0, -1), QPointF(0, 0), 400ms, 0ms, dependencies_.animations))
                   : own;
    auto* arrow = new QLabel;
    arrow->setObjectName(QStringLiteral("sendArrow"));
    arrow->setAlignment(Qt::AlignCenter);
    arrow->setPixmap(materialIconPixmap(MaterialIcon::arrowDownward, 40,
                                        palette().color(QPalette::WindowText),
                                        devicePixelRatioF()));
    auto* targetTile = new DeviceListTile(target, favouriteName, dependencies_.locale);
    targetTile->setObjectName(QStringLiteral("targetDeviceTile"));
    targetTile->setProperty("heroTag", QStringLiteral("device-") + target.ip.value_or(QString()));
    auto* targetColumn = new QWidget;
    auto* targetLayout = new QVBoxLayout(targetColumn);
    targetLayout->setContentsMargins(0, 0, 0, 0);
    targetLayout->setSpacing(16);
    targetLayout->addWidget(first ? static_cast<QWidget*>(new InitialFadeTransition(
                                        arrow, 300ms, 400ms, dependencies_.animations))
                                  : arrow);
    targetLayout->addWidget(targetTile);
    // The arrow and the target's tile share one column, so replacing targetTile_ removes both.
    targetTile_ = targetColumn;
    tiles_->addWidget(ownTile_);
    tiles_->addWidget(targetTile_);
  }

  actions_->setVisible(session != nullptr);
  if (!session) return;
  const Translations t = dependencies_.locale.translations();
  QString line;
  // Starts true for the refusals and the error; waiting and the statuses under default turn it
  // off. Those under default also leave line empty, which hides the label below.
  bool orange = true;
  switch (session->status) {
    case SessionStatus::waiting:
      line = t.sendPage().waiting();
      orange = false;
      break;
    case SessionStatus::declined:
      line = t.sendPage().rejected();
      break;
    case SessionStatus::tooManyAttempts:
      line = t.sendPage().tooManyAttempts();
      break;
    case SessionStatus::recipientBusy:
      line = t.sendPage().busy();
      break;
    case SessionStatus::finishedWithErrors:
      line = t.general().error();
      break;
    default:
      orange = false;
      break;
  }
  status_->setText(line);
  // A wrapping label between stretches would wrap even a short line: it gets its text's width,
  // and wraps only where the narrowest window has no room for it.
  status_->setMinimumWidth(std::min(status_->fontMetrics().horizontalAdvance(line) + 2, 300));
  status_->setVisible(!line.isEmpty());
  status_->setStyleSheet(orange ? QStringLiteral("color: %1;").arg(QColor(kWarningOrange).name())
                                : QString());
  info_->setVisible(session->status == SessionStatus::finishedWithErrors && session->errorMessage &&
                    !session->errorMessage->isEmpty());
  // The state changes just the button's text and icon. Its slot stays the same, so "Close" ends a
  // finished session too.
  const bool waiting = session->status == SessionStatus::waiting;
  button_->setText(waiting ? t.general().cancel() : t.general().close());
  button_->setMaterialIcon(waiting ? MaterialIcon::close : MaterialIcon::check);
}

std::unique_ptr<ScreenRoute> makeSendStatusRoute(SendPage::Dependencies dependencies,
                                                 QString sessionId, bool showAppBar,
                                                 bool closeSessionOnLeave) {
  // The page holds the service; the route's end must not keep it beyond the application's.
  std::weak_ptr<SendNotifier> send = dependencies.send;
  // The weak pointer above must be taken before this move empties the dependencies, and sessionId
  // is copied because the handler below needs it as well.
  auto* page = new SendPage(std::move(dependencies), sessionId, showAppBar);
  auto route = std::make_unique<ScreenRoute>(QStringLiteral("sendStatus"), RouteKind::page, page);
  page->setRoute(route.get());
  // The handler captures neither page nor route. The locked pointer lives to the end of the call,
  // so the service cannot go away during it; if the service is already gone, lock() gives null and
  // nothing is cancelled.
  QObject::connect(route.get(), &ScreenRoute::ended, route.get(),
                   [send, sessionId, closeSessionOnLeave](RouteEnd how) {
                     // Only the user's leaving ends the session; the page the service removed has
                     // nothing to do.
                     if (how == RouteEnd::userLeft && closeSessionOnLeave)
                       cancelSendSession(send.lock().get(), sessionId);
                   });
  return route;
}

}  // namespace bryndle
