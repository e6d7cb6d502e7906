/*
 * Shows one transfer session, sent or received, found by its id, and lets the user cancel, close,
 * retry or open. Changes in the server, send and progress sources arm redrawTimer_; redraw() then
 * takes a fresh SessionView, fills the rows once, updates totals_ and writes labels, taskbar and
 * card. Rows get their state from rowStateOf() when they are read. receiving_ is fixed by the
 * first session found and decides which source is asked afterwards. The main button, the back
 * paths and the countdown meet in leave(), which ends the session, asks first, or just returns to
 * the first screen.
 */
#include "pages/progress_page.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/util/peer_text.h"
#include "common/util/remaining_time.h"
#include "config/foundation/color_scheme.h"
#include "config/foundation/navigator.h"
#include "config/foundation/theme.h"
#include "dialogs/open_file_dialog.h"
#include "gen/locale_settings.h"
#include "pages/progress_card.h"
#include "pages/progress_header.h"
#include "pages/progress_row_delegate.h"
#include "provider/network/send_notifier.h"
#include "provider/network/server_service.h"
#include "provider/progress_notifier.h"
#include "provider/settings_service.h"
#include "util/desktop_launcher.h"
#include "util/native/screen_wake_lock.h"
#include "util/platform.h"
#include "util/taskbar_helper.h"
#include "widget/animations.h"
#include "widget/buttons.h"
#include "widget/controls.h"
#include "widget/file_size.h"
#include "widget/headered_list_view.h"
#include "widget/icons.h"
#include "widget/thumbnail_cache.h"
#include "widget/window_drag_strip.h"

namespace bryndle {
namespace {

// Half a minute between the checks that renew the wake lock or give it up.
constexpr int kWakeIntervalMs = 30000;
// The card's animations when the page was given no switch.
const std::unique_ptr<AnimationSwitch> kNoAnimations;
bool isCanceled(SessionStatus status) {
  return status == SessionStatus::canceledBySender || status == SessionStatus::canceledByReceiver;
}

}  // namespace

// The locale and progress dependencies are used without a test and must be set; server, send,
// settings, navigator and wakeLock may be null. `now` gives milliseconds for the speed and the
// remaining time, and falls back to the system clock.
ProgressPage::ProgressPage(Dependencies dependencies, QString sessionId, bool showAppBar,
                           bool closeSessionOnLeave, std::function<std::int64_t()> now,
                           QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      sessionId_(std::move(sessionId)),
      showAppBar_(showAppBar),
      closeSessionOnLeave_(closeSessionOnLeave),
      now_(now ? std::move(now) : [] { return QDateTime::currentMSecsSinceEpoch(); }) {
  setObjectName(QStringLiteral("progressPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (showAppBar_) {
    bar_ = new PageBar(QString(), *dependencies_.locale);
    connect(bar_, &PageBar::backRequested, this, [this] {
      if (dependencies_.navigator) dependencies_.navigator->maybePop();
    });
    column->addWidget(bar_);
  }

  auto* centred = new QHBoxLayout;
  centred->setContentsMargins(15, 0, 15, 0);
  auto* inner = new QWidget;
  inner->setMaximumWidth(600);
  centred->addWidget(inner);
  column->addLayout(centred, 1);
  auto* rows = new QVBoxLayout(inner);
  rows->setContentsMargins(0, 10, 0, 10);

  header_ = new ProgressHeader(!showAppBar_);
  connect(header_, &ProgressHeader::folderPressed, this, [this] {
    PluginDesktopLauncher launcher(dependencies_.plugins);
    openFolder(launcher, header_->folder()->text());
  });

  model_ =
      new ProgressFilesModel([this](const ProgressFile& file) { return rowStateOf(file); }, this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("progressFiles"));
  list_->setModel(model_);
  thumbnails_ = new ThumbnailCache(ProgressRowDelegate::kThumbnailEdge, 300, this);
  // Pictures are decoded after the row was first drawn, so the list is repainted when one is
  // ready.
  connect(thumbnails_, &ThumbnailCache::decoded, list_, [this] { list_->viewport()->update(); });
  list_->setItemDelegate(new ProgressRowDelegate(*dependencies_.locale, *thumbnails_, list_));
  // Lets the view measure one row and use that size for the rest, which matters with thousands of
  // files.
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setFrameShape(QFrame::NoFrame);
  list_->viewport()->setAutoFillBackground(false);
  // A click is handled where it lands: the retry arrow at the end of a row differs from the rest.
  list_->viewport()->installEventFilter(this);
  // The title, the folder and the error text are the first rows: they scroll with the files,
  // so that a long destination leaves the files the page's height.
  scroll_ = new HeaderedListView(header_, list_);
  scroll_->setObjectName(QStringLiteral("progressScroll"));
  rows->addWidget(scroll_, 1);

  // The card keeps a reference to this pointer, so the fallback has to be the file-wide constant;
  // a temporary would leave the reference dangling.
  card_ = new ProgressCard(dependencies_.animations ? *dependencies_.animations : kNoAnimations);
  advanced_ = card_->advanced();
  mainButton_ = card_->mainButton();
  rows->addWidget(card_);

  // The button's own text depends on detailsShown(), and redraw() is what writes it.
  connect(advanced_, &QPushButton::clicked, this, [this] {
    card_->showDetails(!card_->detailsShown());
    redraw();
  });
  connect(mainButton_, &QPushButton::clicked, this, [this] { leave(true); });

  redrawTimer_.setSingleShot(true);
  redrawTimer_.setInterval(kRedrawIntervalMs);
  connect(&redrawTimer_, &QTimer::timeout, this, &ProgressPage::redraw);
  autoFinish_.setInterval(1000);
  connect(&autoFinish_, &QTimer::timeout, this, &ProgressPage::autoFinishTick);
  // The setting is read once, here: changing it later does not start or stop the countdown of an
  // open page.
  if (dependencies_.settings && dependencies_.settings->state().autoFinish) autoFinish_.start();
  // The screen stays on while files move; the wake timer lets it sleep once they are done.
  if (dependencies_.wakeLock) dependencies_.wakeLock->keepAwake(this);
  wakeTimer_.setInterval(kWakeIntervalMs);
  connect(&wakeTimer_, &QTimer::timeout, this, &ProgressPage::wakeTick);
  wakeTimer_.start();

  if (dependencies_.server)
    dependencies_.server->watch(this, [this](const auto&) { scheduleRedraw(); });
  if (dependencies_.send)
    dependencies_.send->watch(this, [this](const auto&) { scheduleRedraw(); });
  dependencies_.progress->watch(this, [this](const auto&) { scheduleRedraw(); });
  connect(dependencies_.progress, &ProgressNotifier::fileChanged, this,
          [this](const QString& sessionId, const QString& fileId) {
            if (sessionId != sessionId_) return;
            // An empty file id stands for the whole session, so all rows are marked for reading
            // again. Signals of other sessions are dropped above, as the notifier is shared.
            if (fileId.isEmpty()) {
              totals_.markAllChanged();
            } else {
              totals_.markFileChanged(fileId);
            }
          });
  // macOS draws no title bar over the content: the top of the page drags the window.
  if (checkPlatform({TargetPlatform::MacOS}))
    WindowDragStrip::overTopOf(this, 40, dependencies_.plugins.windowFrame);
  // The first draw comes last because redraw() touches the widgets, timers and totals set up
  // above.
  redraw();
}

// The wake lock is held in this page's name and the taskbar shows its progress; both would outlast
// the page if not released here.
ProgressPage::~ProgressPage() {
  if (dependencies_.wakeLock) dependencies_.wakeLock->letSleep(this);
  TaskbarHelper::clearProgressBar(dependencies_.plugins.taskbar);
}

std::unique_ptr<ScreenRoute> ProgressPage::route(Dependencies dependencies,
                                                 const QString& sessionId, bool showAppBar,
                                                 bool closeSessionOnLeave) {
  auto* page =
      new ProgressPage(std::move(dependencies), sessionId, showAppBar, closeSessionOnLeave);
  auto route = std::make_unique<ScreenRoute>(QStringLiteral("progress"), RouteKind::page, page);
  page->route_ = route.get();
  // Esc, the back arrow and the system's back all leave through the page's own steps.
  route->setLeaveInterceptor([page = QPointer<ProgressPage>(page)] {
    if (page) page->leave(page->closeSessionOnLeave_);
  });
  return route;
}

// Finds the session anew at each call, so no pointer into a source's state is kept. While
// receiving_ is unset both sides are tried, the server first; later only the side it names. An
// empty result means the session is gone or not there yet, and callers must handle that.
std::optional<ProgressPage::SessionView> ProgressPage::sessionView() const {
  const bool tryReceive = !receiving_ || *receiving_;
  const bool trySend = !receiving_ || !*receiving_;
  if (tryReceive && dependencies_.server) {
    const std::optional<ServerState>& state = dependencies_.server->state();
    if (state && state->session && state->session->sessionId == sessionId_) {
      const ReceiveSessionState& session = *state->session;
      return SessionView{true,
                         session.status,
                         session.startTime,
                         session.endTime,
                         session.destinationDirectory,
                         std::nullopt};
    }
  }
  if (trySend && dependencies_.send) {
    if (const SendSessionState* session = dependencies_.send->state().find(sessionId_)) {
      return SessionView{false,     session->status,      session->startTime, session->endTime,
                         QString(), session->errorMessage};
    }
  }
  return std::nullopt;
}

// Builds the row from defaults, then adds what the live session knows. If the session or the file
// is no longer found, the row keeps its own name and progress with the default queue status.
ProgressRowState ProgressPage::rowStateOf(const ProgressFile& file) const {
  ProgressRowState row;
  row.name = file.fileName;
  row.progress = std::clamp(dependencies_.progress->getProgress(sessionId_, file.id), 0.0, 1.0);
  if (receiving_ && *receiving_) {
    // The server is not tested for null: receiving_ becomes true only after sessionView() found
    // the session there.
    const std::optional<ServerState>& state = dependencies_.server->state();
    if (!state || !state->session || state->session->sessionId != sessionId_) return row;
    const ReceivingFile* received = state->session->files.find(file.id);
    if (!received) return row;
    row.status = received->status;
    // Only files still waiting or moving count as cancelled; one that had finished or failed
    // before the cancel keeps that status.
    row.canceled = isCanceled(state->session->status) && (received->status == FileStatus::queue ||
                                                          received->status == FileStatus::sending);
    if (received->desiredName) row.name = *received->desiredName;
    row.savedToGallery = received->savedToGallery;
    row.errorMessage = received->errorMessage;
    // A file saved to the gallery is not openable from here even if it has a path. Only an image's
    // path also serves as the source of its thumbnail.
    if (received->status == FileStatus::finished && !received->savedToGallery && received->path) {
      row.openablePath = received->path;
      if (file.fileType == FileType::image) row.thumbnailPath = received->path;
    }
  } else if (receiving_ && !*receiving_ && dependencies_.send) {
    const SendSessionState* session = dependencies_.send->state().find(sessionId_);
    const SendingFile* sending = session ? session->files.find(file.id) : nullptr;
    if (!sending) return row;
    row.status = sending->status;
    // A preview first; a media-library item has no picture here; else a picture on disk.
    if (sending->thumbnail) {
      row.thumbnail = sending->thumbnail;
    } else if (!sending->asset && sending->path && file.fileType == FileType::image) {
      row.thumbnailPath = sending->path;
    }
    row.canceled = isCanceled(session->status) &&
                   (sending->status == FileStatus::queue || sending->status == FileStatus::sending);
    row.errorMessage = sending->errorMessage;
    // A file of a session that was cancelled (by either side) is not offered again.
    row.canRetry = sending->status == FileStatus::failed &&
                   (session->status == SessionStatus::sending ||
                    session->status == SessionStatus::finishedWithErrors);
  }
  return row;
}

void ProgressPage::scheduleRedraw() {
  // However often the sources change, the page draws at most once per interval.
  if (!redrawTimer_.isActive()) redrawTimer_.start();
}

// Stops the waiting timer first, as its draw would only repeat this one.
void ProgressPage::redrawNow() {
  redrawTimer_.stop();
  redraw();
}

// Needs a session that exists on the given side, since the lookups below are dereferenced
// unchecked; redraw() calls it right after sessionView() found one. Later changes to the session's
// file list do not reach the rows.
void ProgressPage::fillOnce(bool receiving) {
  filled_ = true;
  std::vector<ProgressFile> files;
  std::int64_t total = 0;
  // A row keeps the session's strings, shared: 100,000 copied FileDtos took 17 MB.
  auto take = [&](const FileDto& dto, FileStatus status) {
    files.push_back({dto.id, dto.fileName, dto.size, dto.fileType});
    // Skipped files get a row but stay out of the count and the byte total: a queued file of 100
    // bytes and a skipped one of 50 make two rows, notSkipped_ 1 and a total of 100.
    if (status != FileStatus::skipped) {
      ++notSkipped_;
      total += dto.size;
    }
  };
  // Room made once: a hundred thousand files grown into by doubling held half as many again.
  if (receiving) {
    const auto& offered = dependencies_.server->state()->session->files;
    files.reserve(offered.size());
    for (const auto& [id, file] : offered) take(file.file, file.status);
  } else {
    const auto& offered = dependencies_.send->state().find(sessionId_)->files;
    files.reserve(offered.size());
    for (const auto& [id, file] : offered) take(file.file, file.status);
  }
  totalBytes_ = total;
  // Must come before the move below, which empties `files`. Both get the same order, so a row
  // number means the same file in the totals and in the model.
  totals_.setFiles(files);
  model_->setFiles(std::move(files));
}

// Brings totals_ up to date before its sums are read. It is first matched with the session's
// files, or told that the session is gone, and then asks for row readings through the callback.
// Before the rows are filled there is nothing to do.
void ProgressPage::updateTotals() {
  if (!filled_ || !receiving_) return;
  bool present = false;
  if (*receiving_) {
    const std::optional<ServerState>* state =
        dependencies_.server ? &dependencies_.server->state() : nullptr;
    if (state && *state && (*state)->session && (*state)->session->sessionId == sessionId_) {
      present = true;
      totals_.compareWith((*state)->session->files);
    }
  } else if (dependencies_.send) {
    if (const SendSessionState* session = dependencies_.send->state().find(sessionId_)) {
      present = true;
      totals_.compareWith(session->files);
    }
  }
  if (!present) totals_.sessionGone();
  const std::vector<ProgressFile>& files = model_->files();
  totals_.update([&](std::size_t row) {
    const ProgressRowState state = rowStateOf(files[row]);
    return ProgressTotals::RowReading{state.progress, state.status};
  });
}

// A vanished session counts as done, so the countdown and the wake timer do not wait for it
// forever. A session whose rows are not yet filled is not done.
bool ProgressPage::allDone() {
  const std::optional<SessionView> view = sessionView();
  if (!view) return true;
  updateTotals();
  return filled_ && totals_.doneRows() == static_cast<int>(model_->files().size());
}

// The one place that writes the page's texts, so a new language or state needs only a call here.
// The order matters: the direction is fixed before the title is chosen, the rows are filled before
// updateTotals(), and the sums are read after it.
void ProgressPage::redraw() {
  ++redraws_;
  const Translations t = dependencies_.locale->translations();
  const std::optional<SessionView> view = sessionView();
  // Kept once known, so the title stays right after the session has gone. Until then the receiving
  // title is used.
  if (view && !receiving_) receiving_ = view->receiving;
  const QString title = receiving_.value_or(true) ? t.progressPage().titleReceiving()
                                                  : t.progressPage().titleSending();
  header_->title()->setText(title);
  if (bar_) bar_->setTitle(title);
  if (!view) {
    // The session is gone: a blank page.
    list_->setVisible(false);
    card_->stateLine()->clear();
    mainButton_->setText(t.general().done());
    // A question about cancelling has no object any more; the return below leaves totals, bar and
    // taskbar at their last values.
    closeCancelSheet();
    return;
  }
  list_->setVisible(true);
  // The list and the totals are fixed once the user's answer set which files come.
  if (!filled_ && view->status != SessionStatus::waiting) fillOnce(view->receiving);

  header_->folderRow()->setVisible(view->receiving);
  header_->folderPrefix()->setText(t.progressPage().saveToFolder());
  header_->folder()->setText(view->destination);
  header_->sessionError()->setVisible(view->errorMessage.has_value());
  if (view->errorMessage) header_->sessionError()->setText(withoutHiddenMarks(*view->errorMessage));
  // The question whether to cancel no longer stands once nothing moves.
  if (view->status != SessionStatus::sending) closeCancelSheet();

  updateTotals();
  // Valid only after updateTotals(); bar, size, speed and remaining time all use this one reading
  // and so agree with each other.
  const std::int64_t current = totals_.currentBytes();
  const int finished = totals_.finishedRows();

  if (view->status == SessionStatus::sending) {
    TaskbarHelper::setProgressBar(dependencies_.plugins.taskbar, current,
                                  totalBytes_ < 0 ? TaskbarHelper::kUnknownTotal : totalBytes_);
  } else if (lastTaskbarStatus_ != view->status) {
    lastTaskbarStatus_ = view->status;
    TaskbarHelper::visualizeStatus(dependencies_.plugins.taskbar, view->status);
  }

  const std::int64_t now = now_();
  const std::optional<std::int64_t> speed =
      transferSpeed(current, view->startTime, view->endTime, now);
  // Gets the bytes still to move: a total of 1000 with 400 moved gives 600. An unknown total
  // counts as zero.
  remaining_.update(speed, std::max<std::int64_t>(totalBytes_, 0) - current, now);

  switch (view->status) {
    case SessionStatus::sending:
      card_->stateLine()->setText(t.progressPage().total().title().sending(
          remaining_.text().value_or(QStringLiteral("-"))));
      break;
    case SessionStatus::finished:
      card_->stateLine()->setText(t.general().finished());
      break;
    case SessionStatus::finishedWithErrors:
      card_->stateLine()->setText(t.progressPage().total().title().finishedError());
      break;
    case SessionStatus::canceledBySender:
      card_->stateLine()->setText(t.progressPage().total().title().canceledSender());
      break;
    case SessionStatus::canceledByReceiver:
      card_->stateLine()->setText(t.progressPage().total().title().canceledReceiver());
      break;
    default:
      card_->stateLine()->clear();
      break;
  }
  // 250 of 1000 bytes gives 0.25. A total of zero or an unknown one gives 0 instead of a division,
  // and the clamp keeps the bar within its range.
  card_->animateTotalTo(
      totalBytes_ > 0
          ? std::clamp(static_cast<double>(current) / static_cast<double>(totalBytes_), 0.0, 1.0)
          : 0.0);

  card_->filesLine()->setText(t.progressPage().total().count(finished, notSkipped_));
  card_->sizeLine()->setText(t.progressPage().total().size(
      asReadableFileSize(current),
      totalBytes_ < 0 ? QStringLiteral("-") : asReadableFileSize(totalBytes_)));
  // Without a speed the line is hidden, so an old figure does not stay on screen.
  card_->speedLine()->setVisible(speed.has_value());
  if (speed)
    card_->speedLine()->setText(t.progressPage().total().speed(asReadableFileSize(*speed)));
  advanced_->setText(card_->detailsShown() ? t.general().hide() : t.general().advanced());

  const bool moving = view->status == SessionStatus::sending;
  // The wake timer doubles as the sign that the screen is being kept awake: wakeTick() stops it
  // when it lets the screen sleep, so an idle timer while files move means the lock must be taken
  // again.
  if (moving && !wakeTimer_.isActive()) {
    // Files move again (a retry): keep the screen awake as at the start.
    if (dependencies_.wakeLock) dependencies_.wakeLock->keepAwake(this);
    wakeTimer_.start();
  }
  QString main = moving ? t.general().cancel() : t.general().done();
  // With countdown_ at 3 the label ends in " (3)". The number shows from the start, though it
  // falls only once everything is done.
  if (autoFinish_.isActive()) main += QStringLiteral(" (") + QString::number(countdown_) + u')';
  mainButton_->setText(main);
  mainButton_->setMaterialIcon(moving ? MaterialIcon::close : MaterialIcon::check);
  // Every row may have changed, and each reads its state as it is drawn: repainting what the
  // list shows is enough. A change of the model's data instead would make the list lay out all
  // its rows again, 20,000 of them ten times a second.
  list_->viewport()->update();
}

void ProgressPage::wakeTick() {
  // Nothing moves once the session ended, cancelled or with a failed file, however long the
  // page stays open: the screen may sleep then too (a retry wakes it again).
  const std::optional<SessionView> view = sessionView();
  if (!view || allDone() ||
      (view->status != SessionStatus::waiting && view->status != SessionStatus::sending)) {
    wakeTimer_.stop();
    if (dependencies_.wakeLock) dependencies_.wakeLock->letSleep(this);
    return;
  }
  // Asks again at each tick for as long as the session waits or sends.
  if (dependencies_.wakeLock) dependencies_.wakeLock->keepAwake(this);
}

// Runs each second but counts only while everything is done, so a retry pauses the countdown
// without resetting it. From 3, two ticks lower it to 2 and 1, and the third leaves the page.
void ProgressPage::autoFinishTick() {
  if (!allDone()) return;
  if (countdown_ <= 1) {
    autoFinish_.stop();
    leave(true);
    return;
  }
  --countdown_;
  redraw();
}

// The common way out. `closing` says whether the session should end as well: true from the main
// button and the countdown, closeSessionOnLeave_ from the back paths. leaving_ blocks a second
// call while the cancel question is open.
void ProgressPage::leave(bool closing) {
  if (leaving_) return;
  const std::optional<SessionView> view = sessionView();
  if (!view) {
    returnToFirst();
    return;
  }
  // Leaving without closing keeps a session that still moves or has failed files, so it can go on
  // or be retried. In other states nothing is left to come back for, and the session is ended
  // below even when `closing` is false.
  if (!closing && (view->status == SessionStatus::sending ||
                   view->status == SessionStatus::finishedWithErrors)) {
    returnToFirst();
    return;
  }
  if (view->status != SessionStatus::sending) {
    endSession(view->status);
    returnToFirst();
    return;
  }
  if (!dependencies_.navigator) return;
  // The task is not awaited: leave() returns at once and the coroutine finishes when the answer
  // comes.
  static_cast<void>(askToCancel());
}

// Asks whether to cancel and acts on a yes. No answer counts as a no, and the page stays as it
// was.
QCoro::Task<> ProgressPage::askToCancel() {
  if (!dependencies_.askToCancel) co_return;
  // The page can be destroyed while the question is open, so `self` is tested after the await
  // before any member is touched.
  const QPointer<ProgressPage> self(this);
  leaving_ = true;
  // Passes the address of cancelSheet_ so that closeCancelSheet() can take the question away if
  // the transfer ends first.
  auto asking = dependencies_.askToCancel(&cancelSheet_);
  const std::optional<bool> answer = co_await std::move(asking);
  if (!self) co_return;
  leaving_ = false;
  if (!answer || !*answer) co_return;
  // The state may have moved on while the sheet was open.
  if (const std::optional<SessionView> now = sessionView()) endSession(now->status);
  returnToFirst();
}

double ProgressPage::totalProgressTarget() const { return card_->totalTarget(); }

void ProgressPage::closeCancelSheet() {
  if (cancelSheet_ && dependencies_.navigator) dependencies_.navigator->pop(cancelSheet_);
}

// Cancels a session that is still sending and closes one that is not. A direction not yet known is
// treated as receiving.
void ProgressPage::endSession(SessionStatus status) {
  const bool moving = status == SessionStatus::sending;
  if (receiving_.value_or(true)) {
    if (!dependencies_.server) return;
    const std::optional<ServerState>& state = dependencies_.server->state();
    // The server holds one session at a time, and cancelSession() takes no id. Without this test a
    // page left open from an earlier session could cancel a newer one.
    if (!state || !state->session || state->session->sessionId != sessionId_) return;
    if (moving) {
      dependencies_.server->cancelSession();
    } else {
      dependencies_.server->receiveController().closeSessionWithId(sessionId_);
    }
  } else if (dependencies_.send) {
    if (moving) {
      dependencies_.send->cancelSession(sessionId_);
    } else {
      dependencies_.send->closeSession(sessionId_);
    }
  }
}

// Pops whatever lies above the first screen, not just this page.
void ProgressPage::returnToFirst() {
  if (dependencies_.navigator && dependencies_.navigator->first())
    dependencies_.navigator->popUntil(dependencies_.navigator->first());
}

// Makes a click out of a press and a release on the same row, so pressing one row and letting go
// on another does nothing. The event still goes on to the list, as the base class does not consume
// it.
bool ProgressPage::eventFilter(QObject* watched, QEvent* event) {
  if (list_ && watched == list_->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      const QPoint at = mouse->position().toPoint();
      // A persistent index follows its row or turns invalid when the model is reset, so a press
      // remembered before new files came cannot match the wrong row.
      const QPersistentModelIndex index = list_->indexAt(at);
      if (event->type() == QEvent::MouseButtonPress) {
        pressedRow_ = index;
      } else if (index.isValid() && index == pressedRow_) {
        pressedRow_ = QPersistentModelIndex();
        openRow(index, at);
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Picks one action per click, in this order: retry, show the error, open the file. A failed row
// with an error text retries only at its right end and shows the error elsewhere; one without a
// text retries wherever it is pressed.
void ProgressPage::openRow(const QModelIndex& index, QPoint at) {
  if (!index.isValid()) return;
  const int row = index.row();
  const ProgressRowState state = model_->rowState(row);
  const QRect rect = list_->visualRect(index);
  // The retry zone is measured from the row's right edge: with an edge at 500 it begins at 500 -
  // kRetryWidth.
  const bool onRetry = state.canRetry && at.x() >= rect.right() - ProgressRowDelegate::kRetryWidth;
  if (onRetry || (state.canRetry && !state.errorMessage)) {
    // Once per press: the row is failed only until the retry starts.
    if (dependencies_.send) {
      const SendSessionState* session = dependencies_.send->state().find(sessionId_);
      const SendingFile* file =
          session ? session->files.find(model_->files().at(static_cast<std::size_t>(row)).id)
                  : nullptr;
      // sendFile() needs the session's own SendingFile, which the row does not keep, so it is
      // looked up by id and its status read once more.
      if (file && file->status == FileStatus::failed)
        dependencies_.send->sendFile(*file, true, 0, sessionId_);
    }
    return;
  }
  if (state.errorMessage) {
    if (dependencies_.navigator && dependencies_.showError)
      dependencies_.showError(*state.errorMessage);
    return;
  }
  if (state.openablePath && dependencies_.navigator) {
    PluginDesktopLauncher launcher(dependencies_.plugins);
    // The callback takes its own copy of showCannotOpen and not `this`, so it does not depend on
    // the page still being there.
    openFile(launcher, model_->files().at(static_cast<std::size_t>(row)).fileType,
             *state.openablePath,
             [showCannotOpen = dependencies_.showCannotOpen](const QString& path) {
               if (showCannotOpen) showCannotOpen(path);
             });
  }
}

void ProgressPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The texts are set in code, so a change of language has to write them all again.
  if (event->type() == QEvent::LanguageChange) redraw();
}

}  // namespace bryndle
