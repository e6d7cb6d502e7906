/*
 * Shows what a sender offers, files to accept or a message to read, and passes on the user's
 * answer. The constructor fixes one of two modes: a server session found by its id, or a view
 * model that brings its own callbacks. shown() turns either into one snapshot, and rebuild draws
 * it after state changes, resizes and language changes. The ways out share answered_: the first
 * button pressed, or the end of the route, sets it, and whatever follows does nothing. It must be
 * set before an answer is sent or the page popped, or else the route's end would answer a second
 * time.
 */
#include "pages/receive_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include "common/util/peer_text.h"
#include "common/util/string_ip_ext.h"
#include "config/foundation/color_scheme.h"
#include "config/foundation/navigator.h"
#include "config/foundation/page_routes.h"
#include "gen/locale_settings.h"
#include "pages/receive_options_page.h"
#include "plugins/clipboard_plugin.h"
#include "plugins/url_launcher_plugin.h"
#include "provider/favorites_service.h"
#include "provider/network/server_service.h"
#include "provider/selected_receiving_files_notifier.h"
#include "provider/settings_service.h"
#include "util/taskbar_helper.h"
#include "widget/buttons.h"
#include "widget/device_tiles.h"
#include "widget/flow_layout.h"
#include "widget/icons.h"
#include "widget/snackbar_host.h"

namespace bryndle {
namespace {

constexpr int kMaxWidth = 600;
// Compared with the height of the whole window: a message at 599 gets the compact layout, at 600
// the full one.
constexpr int kCompactHeight = 600;
// Counted in UTF-16 units. Longer lines are split before they go into the message box, which
// bounds the size of a single text block.
constexpr qsizetype kMaxShownLine = 4096;

// A session's offered files as the selection reads them (records with `id` and `fileName`),
// without copying them out of the session.
struct OfferedFiles {
  // Has just what a range-based for needs: dereference, increment and the comparison with the end.
  struct Iterator {
    OrderedMap<QString, ReceivingFile>::const_iterator at;
    const FileDto& operator*() const { return at->second.file; }
    Iterator& operator++() {
      ++at;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return !(at == other.at); }
  };
  // Only refers to the session's map, so it must not outlive it; rebuild passes it as a temporary
  // for a single call.
  const OrderedMap<QString, ReceivingFile>& files;
  Iterator begin() const { return {files.begin()}; }
  Iterator end() const { return {files.end()}; }
};

// Gets no text here: rebuild sets the label, so that a language change reaches it as well.
Button* actionButton(const QString& objectName, MaterialIcon icon, ButtonKind kind) {
  auto* button = new Button(kind);
  button->setObjectName(objectName);
  button->setMaterialIcon(icon);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

// The whole message must be the link: a blank at either end or a space inside rules it out. A
// plain word such as hello parses as a relative URL and fails the last test, while note:x has a
// scheme and passes. Whether it may be opened is left to isOpenableLink.
bool isLink(const QString& message) {
  if (message.isEmpty() || message.trimmed() != message || message.contains(QLatin1Char(' ')))
    return false;
  const QUrl url(message, QUrl::StrictMode);
  return url.isValid() && !url.isRelative();
}

// Passes on each line without its line break, as a view into the message that is valid only while
// the message lives. The loop includes start == size, so an empty message gives one empty line,
// and "a" followed by a line break gives "a" and an empty one. maxLine must be at least 2, so that
// stepping back from a surrogate pair still moves forward.
void forEachDisplayLine(const QString& message, qsizetype maxLine,
                        const std::function<void(QStringView)>& line) {
  const qsizetype size = message.size();
  for (qsizetype start = 0; start <= size;) {
    qsizetype end = message.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = size;
    // A long line goes in pieces, each broken after the last blank of its second half, else
    // at its length.
    while (end - start > maxLine) {
      qsizetype cut = start + maxLine;
      // With maxLine 10, "abcdefg hijkl" is searched from position 10 down to 6; the blank at
      // index 7 puts the cut at 8, giving "abcdefg " and "hijkl". The blank stays with the first
      // piece, so no character is lost.
      for (qsizetype at = cut; at > start + maxLine / 2; --at) {
        if (message.at(at - 1).isSpace()) {
          cut = at;
          break;
        }
      }
      // A character outside the basic plane takes two units. If the cut falls between them, it
      // moves back by one and the pair goes whole into the next piece. Reading at(cut) stays in
      // range, because the line is longer than maxLine here.
      if (message.at(cut - 1).isHighSurrogate() && message.at(cut).isLowSurrogate()) --cut;
      line(QStringView(message).mid(start, cut - start));
      start = cut;
    }
    line(QStringView(message).mid(start, end - start));
    // Skips the line break. After the last line, end equals size, so start passes it and the loop
    // stops.
    start = end + 1;
  }
}

// Joins the pieces with line breaks, so a message without overlong lines comes back unchanged and
// a longer line gains breaks at its cuts. The flag is needed because the first piece can be empty:
// testing the result for emptiness would lose a leading line break.
QString messageForDisplay(const QString& message, qsizetype maxLine) {
  QString shown;
  bool first = true;
  forEachDisplayLine(message, maxLine, [&shown, &first](QStringView line) {
    if (!first) shown.append(QLatin1Char('\n'));
    first = false;
    shown.append(line);
  });
  return shown;
}

bool isOpenableLink(const QString& message) {
  if (!isLink(message)) return false;
  const QUrl url(message, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Only schemes that reach out to somebody else; file:, javascript:, data: and their like
  // would run or read something on this device.
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
      scheme == QLatin1String("ftp")) {
    // These schemes lead to a host, so a link without one is refused. The ones below carry an
    // address or a number instead and need no such test.
    return !url.host().isEmpty();
  }
  return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel") ||
         scheme == QLatin1String("sms");
}

// The widgets must exist before the first watch, since the callbacks run rebuild. The selection is
// required in this mode; without a server no session is found and the page stays blank.
ReceivePage::ReceivePage(Dependencies dependencies, QString sessionId, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), sessionId_(std::move(sessionId)) {
  build();
  if (dependencies_.server) dependencies_.server->watch(this, [this](const auto&) { rebuild(); });
  dependencies_.selection->watch(this, [this](const auto&) { rebuild(); });
  rebuild();
}

// A set viewModel_ is what marks this mode in every method below, so it must not be null. Server
// session and selection play no part here, but favourites do, as they can change the sender's
// shown name.
ReceivePage::ReceivePage(Dependencies dependencies,
                         std::shared_ptr<ReceivePageVmProvider> viewModel, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), viewModel_(std::move(viewModel)) {
  build();
  viewModel_->watch(this, [this](const auto&) { rebuild(); });
  if (dependencies_.favorites)
    dependencies_.favorites->watch(this, [this](const auto&) { rebuild(); });
  rebuild();
}

// Creates the widgets for both modes; texts and visibility are left to rebuild, which has to
// follow before the page makes sense.
void ReceivePage::build() {
  setObjectName(QStringLiteral("receivePage"));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(20, 30, 20, 30);
  content_ = new QWidget;
  content_->setMaximumWidth(kMaxWidth);
  outer->addWidget(content_);
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(10);
  column_->addStretch(1);

  deviceIcon_ = new IconLabel(MaterialIcon::computer, 64);
  deviceIcon_->setObjectName(QStringLiteral("receiveDeviceIcon"));
  column_->addWidget(deviceIcon_, 0, Qt::AlignHCenter);

  // Two labels for the same name, at most one visible: this one for the full layout, the smaller
  // one below for the compact layout.
  name_ = new FittedLabel(48);
  name_->setObjectName(QStringLiteral("receiveSenderName"));
  name_->setTextFormat(Qt::PlainText);
  name_->setAlignment(Qt::AlignCenter);
  column_->addWidget(name_);
  compactName_ = new FittedLabel(32);
  compactName_->setObjectName(QStringLiteral("receiveSenderNameCompact"));
  compactName_->setAlignment(Qt::AlignCenter);
  column_->addWidget(compactName_);

  // Centred, wrapping to a second line when a long model does not fit beside the address.
  auto* badges = new FlowLayout(10);
  badges->setRowAlignment(Qt::AlignHCenter);
  addressBadge_ = new DeviceBadge(deviceBadgeBackground(), deviceBadgeForeground(), QString());
  addressBadge_->setObjectName(QStringLiteral("receiveAddressBadge"));
  addressBadge_->setTextFormat(Qt::PlainText);
  addressBadge_->setCursor(Qt::PointingHandCursor);
  // The badge has no click signal that the page uses, so eventFilter watches for the mouse release
  // on it.
  addressBadge_->installEventFilter(this);
  modelBadge_ = new DeviceBadge(deviceBadgeBackground(), deviceBadgeForeground(), QString());
  modelBadge_->setObjectName(QStringLiteral("receiveModelBadge"));
  modelBadge_->setTextFormat(Qt::PlainText);
  badges->addWidget(addressBadge_);
  badges->addWidget(modelBadge_);
  column_->addLayout(badges);

  subtitle_ = new QLabel;
  subtitle_->setObjectName(QStringLiteral("receiveSubtitle"));
  subtitle_->setAlignment(Qt::AlignCenter);
  subtitle_->setWordWrap(true);
  column_->addWidget(subtitle_);

  messageBox_ = new QWidget;
  auto* messageColumn = new QVBoxLayout(messageBox_);
  messageColumn->setContentsMargins(0, 0, 0, 0);
  message_ = new QPlainTextEdit;
  message_->setObjectName(QStringLiteral("receiveMessage"));
  message_->setReadOnly(true);
  message_->setFixedHeight(100);
  // Text can be selected and copied, but links in it do not react. Opening goes through the
  // button, and so through the scheme test in openLink.
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  messageColumn->addWidget(message_);
  auto* messageButtons = new QHBoxLayout;
  messageButtons->addStretch(1);
  copy_ = actionButton(QStringLiteral("receiveCopyButton"), MaterialIcon::contentCopy,
                       ButtonKind::tonal);
  open_ = actionButton(QStringLiteral("receiveOpenButton"), MaterialIcon::openInNew,
                       ButtonKind::filled);
  open_->setDefault(true);
  messageButtons->addWidget(copy_);
  messageButtons->addWidget(open_);
  messageButtons->addStretch(1);
  messageColumn->addLayout(messageButtons);
  column_->addWidget(messageBox_);
  column_->addStretch(1);

  // The action area at the bottom: one of three rows.
  close_ =
      actionButton(QStringLiteral("receiveCloseButton"), MaterialIcon::close, ButtonKind::text);
  column_->addWidget(close_, 0, Qt::AlignHCenter);

  canceledRow_ = new QWidget;
  auto* canceledColumn = new QVBoxLayout(canceledRow_);
  canceledColumn->setContentsMargins(0, 0, 0, 0);
  canceledText_ = new QLabel;
  canceledText_->setObjectName(QStringLiteral("receiveCanceledText"));
  canceledText_->setAlignment(Qt::AlignCenter);
  QPalette orange = canceledText_->palette();
  orange.setColor(QPalette::WindowText, QColor(kWarningOrange));
  canceledText_->setPalette(orange);
  canceledClose_ = actionButton(QStringLiteral("receiveCanceledCloseButton"), MaterialIcon::check,
                                ButtonKind::filled);
  canceledColumn->addWidget(canceledText_);
  canceledColumn->addWidget(canceledClose_, 0, Qt::AlignHCenter);
  column_->addWidget(canceledRow_);

  decideRow_ = new QWidget;
  auto* decideColumn = new QVBoxLayout(decideRow_);
  decideColumn->setContentsMargins(0, 0, 0, 0);
  options_ = actionButton(QStringLiteral("receiveOptionsButton"), MaterialIcon::settings,
                          ButtonKind::text);
  decideColumn->addWidget(options_, 0, Qt::AlignHCenter);
  auto* answers = new QHBoxLayout;
  answers->setSpacing(20);
  answers->addStretch(1);
  decline_ =
      actionButton(QStringLiteral("receiveDeclineButton"), MaterialIcon::close, ButtonKind::tonal);
  accept_ =
      actionButton(QStringLiteral("receiveAcceptButton"), MaterialIcon::check, ButtonKind::filled);
  accept_->setDefault(true);
  answers->addWidget(decline_);
  answers->addWidget(accept_);
  answers->addStretch(1);
  decideColumn->addLayout(answers);
  column_->addWidget(decideRow_);

  connect(copy_, &QPushButton::clicked, this, &ReceivePage::copyMessage);
  connect(open_, &QPushButton::clicked, this, &ReceivePage::openLink);
  // Closing a message counts as taking it, so this button shares accept() with the accept button.
  connect(close_, &QPushButton::clicked, this, &ReceivePage::accept);
  connect(canceledClose_, &QPushButton::clicked, this, &ReceivePage::closeCanceled);
  connect(options_, &QPushButton::clicked, this, &ReceivePage::openOptions);
  connect(decline_, &QPushButton::clicked, this, &ReceivePage::decline);
  connect(accept_, &QPushButton::clicked, this, &ReceivePage::accept);
}

ReceivePage::~ReceivePage() {
  // The taskbar shows the receive session's state; an offer's page never drove it.
  if (!viewModel_) TaskbarHelper::clearProgressBar(dependencies_.taskbar);
}

std::unique_ptr<ScreenRoute> ReceivePage::route(Dependencies dependencies,
                                                const QString& sessionId) {
  auto* page = new ReceivePage(std::move(dependencies), sessionId);
  auto route = std::make_unique<ScreenRoute>(QStringLiteral("receive"), RouteKind::page, page);
  // Lets popSelf name this very route instead of whatever is on top. A page built without route()
  // has none, and popSelf then does nothing.
  page->route_ = route.get();
  // Reports the end of the route whatever its cause, so that a request is answered even when no
  // button was pressed.
  connect(route.get(), &ScreenRoute::ended, page, &ReceivePage::routeEnded);
  return route;
}

std::unique_ptr<ScreenRoute> ReceivePage::route(Dependencies dependencies,
                                                std::shared_ptr<ReceivePageVmProvider> viewModel) {
  auto* page = new ReceivePage(std::move(dependencies), std::move(viewModel));
  auto route = std::make_unique<ScreenRoute>(QStringLiteral("receiveOffer"), RouteKind::page, page);
  page->route_ = route.get();
  connect(route.get(), &ScreenRoute::ended, page, &ReceivePage::routeEnded);
  return route;
}

// Null without a server, without a session, or when the session has another id. The pointer leads
// into the server's state, so fetch it anew in each method instead of keeping it.
const ReceiveSessionState* ReceivePage::session() const {
  if (!dependencies_.server) return nullptr;
  const std::optional<ServerState>& state = dependencies_.server->state();
  if (!state || !state->session || state->session->sessionId != sessionId_) return nullptr;
  return &*state->session;
}

// Empty only in session mode, when the session is gone. The values are copies, so callers can go
// on using the message after the session has been closed.
std::optional<ReceivePage::Shown> ReceivePage::shown() const {
  if (viewModel_) {
    const ReceivePageVm& vm = viewModel_->state();
    Shown shown{vm.status, vm.sender, vm.sender.alias, vm.files.size(), vm.message};
    if (dependencies_.favorites) {
      // For a device among the favourites, the alias stored there wins over the one the device
      // sends.
      if (const auto favorite = findDevice(dependencies_.favorites->state(), vm.sender)) {
        shown.senderName = favorite->alias;
      }
    }
    return shown;
  }
  const ReceiveSessionState* current = session();
  if (!current) return std::nullopt;
  return Shown{current->status, current->sender, current->senderAlias, current->files.size(),
               current->message()};
}

// Draws the page from a fresh snapshot, so the order of the calls that lead here does not matter.
// It runs on each resize too, which is why the costly parts below are guarded by what was shown
// last.
void ReceivePage::rebuild() {
  const std::optional<Shown> current = shown();
  const Translations t = dependencies_.locale->translations();
  // Without a status or a message the page is blank.
  content_->setVisible(current && (current->status || current->message));
  if (!current) return;
  // Remembers the last status, so that a resize or a new language does not drive the taskbar
  // again.
  if (!viewModel_ && current->status && current->status != taskbarStatus_) {
    taskbarStatus_ = current->status;
    TaskbarHelper::visualizeStatus(dependencies_.taskbar, *current->status);
  }

  // Done once, or each rebuild would undo the user's renames and unticks. The flag is set before
  // the call because the selection's watch leads back into this method. session() cannot be null
  // here, since shown() has just found it.
  if (!selectedInitially_ && !viewModel_) {
    // Every offered file under its own name, so that Accept can be pressed at once.
    selectedInitially_ = true;
    dependencies_.selection->setFiles(OfferedFiles{session()->files});
  }

  const std::optional<QString> message = current->message;
  // The cheap tests come first: sizes, then whether both strings share one buffer, and only then
  // the characters. For an unchanged long message this usually avoids comparing the text.
  const bool sameMessage =
      message && shownMessage_ && message->size() == shownMessage_->size() &&
      (message->constData() == shownMessage_->constData() || *message == *shownMessage_);
  if (message && !sameMessage) {
    shownMessage_ = message;
    shownLink_ = isLink(*message);
    shownOpenableLink_ = shownLink_ && isOpenableLink(*message);
    // Line by line into the box's document, which keeps its own copy: a whole copy made for
    // the box first would add another. Shown without hidden marks (a link cannot read as
    // another address); Copy takes the text as it came.
    message_->clear();
    QTextCursor cursor(message_->document());
    // Groups the insertions into one edit, so the document handles them together instead of after
    // each line.
    cursor.beginEditBlock();
    bool first = true;
    forEachDisplayLine(*message, kMaxShownLine, [&cursor, &first](QStringView line) {
      // A cleared document still has one empty block. The first line goes into that, and a new
      // block is started only for those after it.
      if (!first) cursor.insertBlock();
      first = false;
      cursor.insertText(withoutHiddenMarks(line.toString()));
    });
    cursor.endEditBlock();
    // Puts the box's own cursor at the start, so that a long message opens at its top.
    message_->moveCursor(QTextCursor::Start);
  }
  const bool link = message && shownLink_;
  // Only a message brings the compact layout, since its box needs the room; a file request keeps
  // the full one in a low window too. Compact means narrower margins, no device icon, the smaller
  // name and a subtitle of 14 pixels.
  const bool compact = message && window() && window()->height() < kCompactHeight;
  layout()->setContentsMargins(20, compact ? 20 : 30, 20, compact ? 20 : 30);

  deviceIcon_->setIcon(deviceTypeIcon(current->sender.deviceType));
  deviceIcon_->setVisible(!compact);
  name_->setVisible(!compact);
  compactName_->setVisible(compact);
  // A peer's alias and model, isolated so that they cannot reorder the text around them.
  const QString senderName = displayPeerText(current->senderName);
  name_->setText(senderName);
  compactName_->setText(senderName);

  // A sender without an ip is labelled as WebRTC. Otherwise the badge shows a short form of the
  // address until a click switches to the full one.
  if (!current->sender.ip) {
    addressBadge_->setText(t.widgets().webRtc());
  } else {
    addressBadge_->setText(showFullAddress_ ? *current->sender.ip
                                            : QStringLiteral("#") + visualId(*current->sender.ip));
  }
  modelBadge_->setVisible(current->sender.deviceModel.has_value());
  if (current->sender.deviceModel)
    modelBadge_->setText(displayPeerText(*current->sender.deviceModel));

  if (link) {
    subtitle_->setText(t.receivePage().subTitleLink());
  } else if (message) {
    subtitle_->setText(t.receivePage().subTitleMessage());
  } else {
    subtitle_->setText(t.receivePage().subTitle(static_cast<qint64>(current->fileCount)));
  }
  QFont subtitleFont = subtitle_->font();
  subtitleFont.setPixelSize(compact ? 14 : 22);
  subtitle_->setFont(subtitleFont);

  messageBox_->setVisible(message.has_value());
  copy_->setText(t.general().copy());
  open_->setText(t.general().open());
  // A link with a scheme that isOpenableLink refuses still gets the subtitle for links, but no
  // button to open it.
  open_->setVisible(link && shownOpenableLink_);

  const bool canceled = current->status == SessionStatus::canceledBySender;
  // Exactly one of the three rows shows. A message comes first, even if the sender has cancelled;
  // without one, the cancelled state decides between the other two.
  close_->setVisible(message.has_value());
  close_->setText(t.general().close());
  canceledRow_->setVisible(!message && canceled);
  canceledText_->setText(t.receivePage().canceled());
  canceledClose_->setText(t.general().close());
  decideRow_->setVisible(!message && !canceled);
  // An offer has nothing to choose: no transfer follows it here.
  options_->setVisible(!viewModel_);
  options_->setText(t.receiveOptionsPage().title());
  decline_->setText(t.general().decline());
  // The yaru colour mode draws "Decline" flat.
  decline_->setKind(dependencies_.settings &&
                            dependencies_.settings->state().colorMode == ColorMode::yaru
                        ? ButtonKind::text
                        : ButtonKind::tonal);
  accept_->setText(t.general().accept());
  // An offer needs only a file in it. A session needs at least one ticked file and must still be
  // waiting, so unticking everything on the options page disables the button.
  if (viewModel_) {
    accept_->setEnabled(current->fileCount > 0);
  } else {
    accept_->setEnabled(!dependencies_.selection->state().empty() &&
                        current->status == SessionStatus::waiting);
  }
}

// The flag is set before the callback: if that ends the route, routeEnded finds the answer given
// and does not decline.
void ReceivePage::acceptOffer() {
  if (answered_) return;
  answered_ = true;
  if (const auto& onAccept = viewModel_->state().onAccept) onAccept();
  popSelf();
}

// Also serves the close button and ends copyMessage and openLink. An offer or a message pops the
// page; accepted files leave it in place.
void ReceivePage::accept() {
  if (viewModel_) {
    acceptOffer();
    return;
  }
  const ReceiveSessionState* current = session();
  if (!current || answered_ || !dependencies_.server) return;
  // A message needs neither a waiting status nor a ticked file, so it is handled before those
  // tests.
  if (current->message()) {
    answered_ = true;
    dependencies_.server->receiveController().acceptFromPage();
    popSelf();
    return;
  }
  if (current->status != SessionStatus::waiting || dependencies_.selection->state().empty()) return;
  // The page stays under the progress page and goes with it.
  answered_ = true;
  dependencies_.server->receiveController().acceptFromPage();
}

// Pops the page even if the session is already gone; only the call to the server is left out then.
void ReceivePage::decline() {
  if (answered_) return;
  answered_ = true;
  if (viewModel_) {
    if (const auto& onDecline = viewModel_->state().onDecline) onDecline();
    popSelf();
    return;
  }
  if (session() && dependencies_.server) dependencies_.server->declineFileRequest();
  popSelf();
}

// The sender has already withdrawn, so there is nothing to decline. The session is closed by its
// id, which keeps the call tied to the one this page showed.
void ReceivePage::closeCanceled() {
  if (answered_) return;
  answered_ = true;
  if (viewModel_) {
    if (const auto& onClose = viewModel_->state().onClose) onClose();
    popSelf();
    return;
  }
  if (dependencies_.server)
    dependencies_.server->receiveController().closeSessionWithId(sessionId_);
  popSelf();
}

// Copies the message and then closes the page as well, through accept(). It returns early once an
// answer was given, so a second click copies nothing.
void ReceivePage::copyMessage() {
  const std::optional<Shown> current = shown();
  if (!current || !current->message || answered_) return;
  if (dependencies_.clipboard) dependencies_.clipboard->setText(*current->message);
  const QString copied = dependencies_.locale->translations().general().copiedToClipboard();
  accept();
  // The snackbar shows on the page that comes back.
  ScreenRoute* top = dependencies_.navigator ? dependencies_.navigator->top() : nullptr;
  // Read after accept(), because before it this page would still be on top. Without a navigator or
  // a route it is null: a given showSnackbar is called even so, the built-in one is not.
  QPointer<QWidget> below = top ? top->widget() : nullptr;
  if (dependencies_.showSnackbar) {
    dependencies_.showSnackbar(below, copied);
  } else if (below) {
    showSnackBar(below, copied);
  }
}

// Tests the message itself again instead of trusting that the button was hidden. What is launched
// is the text as it came, not the one shown without hidden marks.
void ReceivePage::openLink() {
  const std::optional<Shown> current = shown();
  if (!current || !current->message || !isOpenableLink(*current->message) || answered_) return;
  if (dependencies_.urlLauncher)
    dependencies_.urlLauncher->launch(QUrl(*current->message, QUrl::StrictMode));
  accept();
}

// The options page must be given the same selection as this one: its ticks and renames come back
// through the watch on it and so decide whether accept is enabled.
void ReceivePage::openOptions() {
  if (viewModel_ || !session() || answered_ || !dependencies_.navigator) return;
  dependencies_.navigator->push(ReceiveOptionsPage::route(dependencies_.options, sessionId_),
                                PageTransition::slideFromRight);
}

// Answers for a user who left without pressing a button. After a button it does nothing:
// decline(), for example, sets the flag, declines and pops, and the end of the route then stops at
// the first test.
void ReceivePage::routeEnded(RouteEnd how) {
  (void)how;
  if (answered_) return;
  answered_ = true;
  if (viewModel_) {
    if (const auto& onDecline = viewModel_->state().onDecline) onDecline();
    return;
  }
  // However the page went (Esc, a service replacing the stack), the request must not wait
  // for a page that no longer exists, nor a cancelled session block every later sender.
  const ReceiveSessionState* current = session();
  if (!current || !dependencies_.server) return;
  // Only these two states need an answer. A session in any other status is left as it is.
  if (current->status == SessionStatus::waiting) {
    dependencies_.server->declineFileRequest();
  } else if (current->status == SessionStatus::canceledBySender) {
    dependencies_.server->receiveController().closeSessionWithId(sessionId_);
  }
}

void ReceivePage::popSelf() {
  if (dependencies_.navigator && route_) dependencies_.navigator->pop(route_);
}

void ReceivePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) rebuild();
}

// The compact layout depends on the window's height, so a resize has to run the whole choice
// again.
void ReceivePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rebuild();
}

// Any mouse button counts. Returning true keeps the release from the badge itself, while other
// events take the normal way.
bool ReceivePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == addressBadge_ && event->type() == QEvent::MouseButtonRelease) {
    showFullAddress_ = !showFullAddress_;
    rebuild();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace bryndle
