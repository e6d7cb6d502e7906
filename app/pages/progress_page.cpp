#include "pages/progress_page.h"

#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "common/util/remaining_time.h"
#include "config/navigator.h"
#include "config/theme.h"
#include "gen/locale_settings.h"
#include "pages/button_icons.h"
#include "provider/app_context.h"
#include "provider/network/send_notifier.h"
#include "widget/controls.h"
#include "widget/file_size.h"
#include "widget/icons.h"

namespace bryndle {
namespace {

const QColor kOrange(0xff, 0x98, 0x00);
constexpr int kRowHeight = 64;
constexpr int kRetryWidth = 44;
constexpr std::int64_t kSpeedThreshold = 512000;

QString statusText(const ProgressRowState& state, const Translations& t) {
  if (state.savedToGallery) return t.progressPage().savedToGallery();
  switch (state.status) {
    case FileStatus::queue:
      return t.progressPage().queue();
    case FileStatus::skipped:
      return t.general().skipped();
    case FileStatus::sending:
      return QString();
    case FileStatus::failed:
      return t.general().error();
    case FileStatus::finished:
      return t.general().done();
  }
  return QString();
}

QColor statusColor(FileStatus status) {
  switch (status) {
    case FileStatus::skipped:
      return Qt::gray;
    case FileStatus::failed:
      return kOrange;
    default:
      return appColorScheme().primary;
  }
}

// Draws a row: the type icon, the name with its size, and under it the bar while the file
// moves or its status (with an information mark for an error, a retry arrow for a failed
// send file).
class ProgressRowDelegate : public QStyledItemDelegate {
 public:
  ProgressRowDelegate(const LocaleSettings& texts, QObject* parent)
      : QStyledItemDelegate(parent), texts_(texts) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), kRowHeight);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* model = static_cast<const ProgressFilesModel*>(index.model());
    const ProgressRowState state = model->rowState(index.row());
    const FileDto& file = model->files().at(static_cast<std::size_t>(index.row()));
    const Translations t = texts_.translations();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect.adjusted(0, 6, 0, -6);
    const QColor text = option.palette.color(QPalette::WindowText);
    painter->drawPixmap(row.left(), row.top() + (row.height() - 40) / 2,
                        materialIconPixmap(fileTypeIcon(file.fileType), 40, text, painter->device()->devicePixelRatioF()));
    const int left = row.left() + 55;
    const int right = row.right() - (state.canRetry ? kRetryWidth : 0);
    const QRect top(left, row.top(), right - left, row.height() / 2);
    const QRect bottom(left, row.top() + row.height() / 2, right - left, row.height() / 2);
    const QString size = QStringLiteral(" (") + asReadableFileSize(file.size) + u')';
    const QFontMetrics metrics(option.font);
    const QString name = metrics.elidedText(state.name, Qt::ElideRight, std::max(0, top.width() - metrics.horizontalAdvance(size)));
    painter->setPen(text);
    painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter, name + size);
    if (state.status == FileStatus::sending && !state.savedToGallery) {
      const QRectF bar(bottom.left(), bottom.center().y() - 5, bottom.width(), 10);
      painter->setPen(Qt::NoPen);
      painter->setBrush(appColorScheme().surfaceVariant);
      painter->drawRoundedRect(bar, 5, 5);
      painter->setBrush(appColorScheme().primary);
      painter->drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * state.progress, bar.height()), 5, 5);
    } else {
      painter->setPen(statusColor(state.status));
      const QString status = statusText(state, t);
      painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, status);
      if (state.errorMessage) {
        const int x = bottom.left() + metrics.horizontalAdvance(status) + 6;
        painter->drawPixmap(x, bottom.center().y() - 9, materialIconPixmap(MaterialIcon::info, 18, kOrange, painter->device()->devicePixelRatioF()));
      }
    }
    if (state.canRetry) {
      painter->drawPixmap(row.right() - kRetryWidth + 10, row.center().y() - 12,
                          materialIconPixmap(MaterialIcon::refresh, 24, text, painter->device()->devicePixelRatioF()));
    }
    painter->restore();
  }

 private:
  const LocaleSettings& texts_;
};

// Asks whether a transfer under way is to be cancelled: true (Cancel), false (Continue), or
// nothing when the sheet goes without an answer.
std::unique_ptr<ScreenRoute> cancelSessionSheet(const LocaleSettings& texts, std::function<void(std::optional<bool>)> answer) {
  const Translations t = texts.translations();
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("cancelSessionSheet"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(20, 20, 20, 20);
  auto* title = new QLabel(t.dialogs().cancelSession().title());
  QFont titleFont = title->font();
  titleFont.setPixelSize(24);
  titleFont.setBold(true);
  title->setFont(titleFont);
  title->setAlignment(Qt::AlignCenter);
  auto* content = new QLabel(t.dialogs().cancelSession().content());
  QFont contentFont = content->font();
  contentFont.setPixelSize(16);
  content->setFont(contentFont);
  content->setAlignment(Qt::AlignCenter);
  content->setWordWrap(true);
  content->setContentsMargins(10, 20, 10, 20);
  column->addWidget(title);
  column->addWidget(content);
  auto* buttons = new QHBoxLayout;
  auto* keep = new QPushButton(t.general().continueLabel());
  keep->setObjectName(QStringLiteral("cancelSessionContinueButton"));
  keep->setFlat(true);
  auto* cancel = new QPushButton(t.general().cancel());
  setButtonIcon(cancel, MaterialIcon::close);
  cancel->setObjectName(QStringLiteral("cancelSessionCancelButton"));
  buttons->addStretch(1);
  buttons->addWidget(keep);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  column->addLayout(buttons);
  auto route = std::make_unique<ScreenRoute>(QStringLiteral("cancelSession"), RouteKind::sheet, sheet);
  auto shared = std::make_shared<std::function<void(std::optional<bool>)>>(std::move(answer));
  auto once = [shared](std::optional<bool> value) {
    if (!*shared) return;
    auto call = std::move(*shared);
    *shared = nullptr;
    call(value);
  };
  ScreenRoute* raw = route.get();
  QObject::connect(keep, &QPushButton::clicked, raw, [once] { once(false); });
  QObject::connect(cancel, &QPushButton::clicked, raw, [once] { once(true); });
  QObject::connect(raw, &ScreenRoute::ended, raw, [once](RouteEnd) { once(std::nullopt); });
  return route;
}

}  // namespace

std::optional<std::int64_t> transferSpeed(std::int64_t currentBytes, std::optional<std::int64_t> startTime,
                                          std::optional<std::int64_t> endTime, std::int64_t now) {
  if (!startTime || currentBytes < kSpeedThreshold) return std::nullopt;
  const std::int64_t elapsed = endTime.value_or(now) - *startTime;
  if (elapsed <= 0) return std::nullopt;
  return currentBytes * 1000 / elapsed;
}

void RemainingTime::update(std::optional<std::int64_t> speed, std::int64_t remainingBytes, std::int64_t now) {
  if (!speed || *speed <= 0 || now - lastMs_ < 1000) return;
  text_ = getRemainingTime(*speed, remainingBytes);
  lastMs_ = now;
}

ProgressFilesModel::ProgressFilesModel(std::function<ProgressRowState(const FileDto&)> rowState, QObject* parent)
    : QAbstractListModel(parent), rowState_(std::move(rowState)) {}

void ProgressFilesModel::setFiles(std::vector<FileDto> files) {
  beginResetModel();
  files_ = std::move(files);
  endResetModel();
}

void ProgressFilesModel::refresh() {
  if (!files_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

int ProgressFilesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(files_.size());
}

ProgressRowState ProgressFilesModel::rowState(int row) const {
  return rowState_(files_.at(static_cast<std::size_t>(row)));
}

QVariant ProgressFilesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) return rowState(index.row()).name;
  if (role == fileRole) return files_.at(static_cast<std::size_t>(index.row())).id;
  if (role == Qt::ToolTipRole) {
    const ProgressRowState state = rowState(index.row());
    return state.errorMessage ? state.errorMessage->toHtmlEscaped() : QVariant();
  }
  return {};
}

ProgressPage::ProgressPage(AppContext& context, QString sessionId, bool showAppBar,
                           bool closeSessionOnLeave, std::function<std::int64_t()> now, QWidget* parent)
    : QWidget(parent),
      context_(context),
      sessionId_(std::move(sessionId)),
      showAppBar_(showAppBar),
      closeSessionOnLeave_(closeSessionOnLeave),
      now_(now ? std::move(now) : [] { return QDateTime::currentMSecsSinceEpoch(); }) {
  setObjectName(QStringLiteral("progressPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (showAppBar_) {
    bar_ = new PageBar(QString(), *context_.locale);
    connect(bar_, &PageBar::backRequested, this, [this] {
      if (context_.navigator) context_.navigator->maybePop();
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

  header_ = new QWidget;
  auto* headerColumn = new QVBoxLayout(header_);
  headerColumn->setContentsMargins(0, 20, 0, 10);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("progressTitle"));
  QFont titleFont = title_->font();
  titleFont.setPixelSize(22);
  title_->setFont(titleFont);
  headerColumn->addWidget(title_);
  folder_ = new QLabel;
  folder_->setObjectName(QStringLiteral("progressFolder"));
  folder_->setTextFormat(Qt::PlainText);
  folder_->setWordWrap(true);
  headerColumn->addWidget(folder_);
  header_->setVisible(!showAppBar_);
  rows->addWidget(header_);

  sessionError_ = new QLabel;
  sessionError_->setObjectName(QStringLiteral("progressSessionError"));
  sessionError_->setTextFormat(Qt::PlainText);
  sessionError_->setWordWrap(true);
  sessionError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette orange = sessionError_->palette();
  orange.setColor(QPalette::WindowText, kOrange);
  sessionError_->setPalette(orange);
  sessionError_->hide();
  rows->addWidget(sessionError_);

  model_ = new ProgressFilesModel([this](const FileDto& file) { return rowStateOf(file); }, this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("progressFiles"));
  list_->setModel(model_);
  list_->setItemDelegate(new ProgressRowDelegate(*context_.locale, list_));
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setFrameShape(QFrame::NoFrame);
  list_->viewport()->setAutoFillBackground(false);
  connect(list_, &QListView::clicked, this, &ProgressPage::openRow);
  rows->addWidget(list_, 1);

  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("progressCard"));
  card->setFrameShape(QFrame::StyledPanel);
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(15, 15, 15, 10);
  stateLine_ = new QLabel;
  stateLine_->setObjectName(QStringLiteral("progressStateLine"));
  QFont stateFont = stateLine_->font();
  stateFont.setPixelSize(20);
  stateLine_->setFont(stateFont);
  cardColumn->addWidget(stateLine_);
  totalBar_ = new CustomProgressBar(0, 5);
  totalBar_->setObjectName(QStringLiteral("progressTotalBar"));
  cardColumn->addWidget(totalBar_);
  details_ = new QWidget;
  auto* detailColumn = new QVBoxLayout(details_);
  detailColumn->setContentsMargins(0, 5, 0, 0);
  filesLine_ = new QLabel;
  filesLine_->setObjectName(QStringLiteral("progressFilesLine"));
  sizeLine_ = new QLabel;
  sizeLine_->setObjectName(QStringLiteral("progressSizeLine"));
  speedLine_ = new QLabel;
  speedLine_->setObjectName(QStringLiteral("progressSpeedLine"));
  detailColumn->addWidget(filesLine_);
  detailColumn->addWidget(sizeLine_);
  detailColumn->addWidget(speedLine_);
  details_->hide();
  cardColumn->addWidget(details_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  advanced_ = new QPushButton;
  advanced_->setObjectName(QStringLiteral("progressAdvancedButton"));
  advanced_->setFlat(true);
  setButtonIcon(advanced_, MaterialIcon::info);
  mainButton_ = new QPushButton;
  mainButton_->setObjectName(QStringLiteral("progressMainButton"));
  mainButton_->setFlat(true);
  buttons->addWidget(advanced_);
  buttons->addWidget(mainButton_);
  cardColumn->addLayout(buttons);
  rows->addWidget(card);

  connect(advanced_, &QPushButton::clicked, this, [this] {
    detailsShown_ = !detailsShown_;
    redraw();
  });
  connect(mainButton_, &QPushButton::clicked, this, [this] { leave(true); });

  redrawTimer_.setSingleShot(true);
  redrawTimer_.setInterval(kRedrawIntervalMs);
  connect(&redrawTimer_, &QTimer::timeout, this, &ProgressPage::redraw);
  autoFinish_.setInterval(1000);
  connect(&autoFinish_, &QTimer::timeout, this, &ProgressPage::autoFinishTick);
  if (context_.settings && context_.settings->state().autoFinish) autoFinish_.start();

  if (context_.server) context_.server->watch(this, [this](const auto&) { scheduleRedraw(); });
  if (context_.send) context_.send->watch(this, [this](const auto&) { scheduleRedraw(); });
  context_.progress.watch(this, [this](const auto&) { scheduleRedraw(); });
  redraw();
}

ProgressPage::~ProgressPage() {
  if (context_.plugins.taskbar) context_.plugins.taskbar->setState(plugins::TaskbarState::none);
}

std::unique_ptr<ScreenRoute> ProgressPage::route(AppContext& context, const QString& sessionId,
                                                 bool showAppBar, bool closeSessionOnLeave) {
  auto* page = new ProgressPage(context, sessionId, showAppBar, closeSessionOnLeave);
  auto route = std::make_unique<ScreenRoute>(QStringLiteral("progress"), RouteKind::page, page);
  page->route_ = route.get();
  // Esc, the back arrow and the system's back all leave through the page's own steps.
  route->setLeaveInterceptor([page = QPointer<ProgressPage>(page)] {
    if (page) page->leave(page->closeSessionOnLeave_);
  });
  return route;
}

std::optional<ProgressPage::SessionView> ProgressPage::sessionView() const {
  const bool tryReceive = !receiving_ || *receiving_;
  const bool trySend = !receiving_ || !*receiving_;
  if (tryReceive && context_.server) {
    const std::optional<ServerState>& state = context_.server->state();
    if (state && state->session && state->session->sessionId == sessionId_) {
      const ReceiveSessionState& session = *state->session;
      return SessionView{true, session.status, session.startTime, session.endTime,
                         session.destinationDirectory, std::nullopt};
    }
  }
  if (trySend && context_.send) {
    if (const SendSessionState* session = context_.send->state().find(sessionId_)) {
      return SessionView{false, session->status, session->startTime, session->endTime, QString(),
                         session->errorMessage};
    }
  }
  return std::nullopt;
}

ProgressRowState ProgressPage::rowStateOf(const FileDto& file) const {
  ProgressRowState row;
  row.name = file.fileName;
  row.progress = std::clamp(context_.progress.getProgress(sessionId_, file.id), 0.0, 1.0);
  if (receiving_ && *receiving_) {
    const std::optional<ServerState>& state = context_.server->state();
    if (!state || !state->session || state->session->sessionId != sessionId_) return row;
    const ReceivingFile* received = state->session->files.find(file.id);
    if (!received) return row;
    row.status = received->status;
    if (received->desiredName) row.name = *received->desiredName;
    row.savedToGallery = received->savedToGallery;
    row.errorMessage = received->errorMessage;
    if (received->status == FileStatus::finished && !received->savedToGallery && received->path)
      row.openablePath = received->path;
  } else if (receiving_ && !*receiving_ && context_.send) {
    const SendSessionState* session = context_.send->state().find(sessionId_);
    const SendingFile* sending = session ? session->files.find(file.id) : nullptr;
    if (!sending) return row;
    row.status = sending->status;
    row.errorMessage = sending->errorMessage;
    row.canRetry = sending->status == FileStatus::failed;
  }
  return row;
}

void ProgressPage::scheduleRedraw() {
  // However often the sources change, the page draws at most once per interval.
  if (!redrawTimer_.isActive()) redrawTimer_.start();
}

void ProgressPage::redrawNow() {
  redrawTimer_.stop();
  redraw();
}

void ProgressPage::fillOnce(bool receiving) {
  filled_ = true;
  std::vector<FileDto> files;
  std::int64_t total = 0;
  auto take = [&](const FileDto& dto, FileStatus status) {
    files.push_back(dto);
    if (status != FileStatus::skipped) {
      notSkipped_.push_back(dto.id);
      total += dto.size;
    }
  };
  if (receiving) {
    for (const auto& [id, file] : context_.server->state()->session->files) take(file.file, file.status);
  } else {
    for (const auto& [id, file] : context_.send->state().find(sessionId_)->files) take(file.file, file.status);
  }
  totalBytes_ = total;
  model_->setFiles(std::move(files));
}

bool ProgressPage::allDone() const {
  const std::optional<SessionView> view = sessionView();
  if (!view) return true;
  for (const FileDto& file : model_->files()) {
    const FileStatus status = rowStateOf(file).status;
    if (status != FileStatus::finished && status != FileStatus::skipped) return false;
  }
  return filled_;
}

void ProgressPage::redraw() {
  ++redraws_;
  const Translations t = context_.locale->translations();
  const std::optional<SessionView> view = sessionView();
  if (view && !receiving_) receiving_ = view->receiving;
  const QString title = receiving_.value_or(true) ? t.progressPage().titleReceiving() : t.progressPage().titleSending();
  title_->setText(title);
  if (bar_) bar_->setTitle(title);
  if (!view) {
    // The session is gone: a blank page.
    list_->setVisible(false);
    stateLine_->clear();
    mainButton_->setText(t.general().done());
    return;
  }
  list_->setVisible(true);
  // The list and the totals are fixed once the user's answer set which files come.
  if (!filled_ && view->status != SessionStatus::waiting) fillOnce(view->receiving);

  folder_->setVisible(view->receiving);
  folder_->setText(t.progressPage().saveToFolder() + view->destination);
  sessionError_->setVisible(view->errorMessage.has_value());
  if (view->errorMessage) sessionError_->setText(*view->errorMessage);

  std::int64_t current = 0;
  int finished = 0;
  for (const FileDto& file : model_->files()) {
    const ProgressRowState row = rowStateOf(file);
    current += std::llround(row.progress * static_cast<double>(file.size));
    if (row.status == FileStatus::finished) ++finished;
  }

  if (context_.plugins.taskbar) {
    if (view->status == SessionStatus::sending) {
      context_.plugins.taskbar->setProgress(current, std::max<std::int64_t>(totalBytes_, 0));
    } else if (lastTaskbarStatus_ != view->status) {
      lastTaskbarStatus_ = view->status;
      const bool failed = view->status == SessionStatus::finishedWithErrors ||
                          view->status == SessionStatus::canceledBySender ||
                          view->status == SessionStatus::canceledByReceiver;
      context_.plugins.taskbar->setState(failed ? plugins::TaskbarState::error
                                                : view->status == SessionStatus::waiting ? plugins::TaskbarState::indeterminate
                                                                                         : plugins::TaskbarState::none);
    }
  }

  const std::int64_t now = now_();
  const std::optional<std::int64_t> speed = transferSpeed(current, view->startTime, view->endTime, now);
  remaining_.update(speed, std::max<std::int64_t>(totalBytes_, 0) - current, now);

  switch (view->status) {
    case SessionStatus::sending:
      stateLine_->setText(t.progressPage().total().title().sending(remaining_.text().value_or(QStringLiteral("-"))));
      break;
    case SessionStatus::finished:
      stateLine_->setText(t.general().finished());
      break;
    case SessionStatus::finishedWithErrors:
      stateLine_->setText(t.progressPage().total().title().finishedError());
      break;
    case SessionStatus::canceledBySender:
      stateLine_->setText(t.progressPage().total().title().canceledSender());
      break;
    case SessionStatus::canceledByReceiver:
      stateLine_->setText(t.progressPage().total().title().canceledReceiver());
      break;
    default:
      stateLine_->clear();
      break;
  }
  totalBar_->setProgress(totalBytes_ > 0 ? std::clamp(static_cast<double>(current) / static_cast<double>(totalBytes_), 0.0, 1.0) : 0.0);

  details_->setVisible(detailsShown_);
  filesLine_->setText(t.progressPage().total().count(finished, static_cast<qint64>(notSkipped_.size())));
  sizeLine_->setText(t.progressPage().total().size(
      asReadableFileSize(current), totalBytes_ < 0 ? QStringLiteral("-") : asReadableFileSize(totalBytes_)));
  speedLine_->setVisible(speed.has_value());
  if (speed) speedLine_->setText(t.progressPage().total().speed(asReadableFileSize(*speed)));
  advanced_->setText(detailsShown_ ? t.general().hide() : t.general().advanced());

  const bool moving = view->status == SessionStatus::sending;
  QString main = moving ? t.general().cancel() : t.general().done();
  if (autoFinish_.isActive()) main += QStringLiteral(" (") + QString::number(countdown_) + u')';
  mainButton_->setText(main);
  setButtonIcon(mainButton_, moving ? MaterialIcon::close : MaterialIcon::check);
  model_->refresh();
}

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

void ProgressPage::leave(bool closing) {
  if (leaving_) return;
  const std::optional<SessionView> view = sessionView();
  if (!view) {
    returnToFirst();
    return;
  }
  if (!closing && (view->status == SessionStatus::sending || view->status == SessionStatus::finishedWithErrors)) {
    returnToFirst();
    return;
  }
  if (view->status != SessionStatus::sending) {
    endSession(view->status);
    returnToFirst();
    return;
  }
  if (!context_.navigator) return;
  leaving_ = true;
  QPointer<ProgressPage> self(this);
  context_.navigator->push(cancelSessionSheet(*context_.locale, [self](std::optional<bool> answer) {
                             if (!self) return;
                             self->leaving_ = false;
                             if (!answer || !*answer) return;
                             // The state may have moved on while the sheet was open.
                             const std::optional<SessionView> now = self->sessionView();
                             if (now) self->endSession(now->status);
                             self->returnToFirst();
                           }),
                           PageTransition::none);
}

void ProgressPage::endSession(SessionStatus status) {
  const bool moving = status == SessionStatus::sending;
  if (receiving_.value_or(true)) {
    if (!context_.server) return;
    const std::optional<ServerState>& state = context_.server->state();
    if (!state || !state->session || state->session->sessionId != sessionId_) return;
    if (moving) {
      context_.server->cancelSession();
    } else {
      context_.server->receiveController().closeSessionWithId(sessionId_);
    }
  } else if (context_.send) {
    if (moving) {
      context_.send->cancelSession(sessionId_);
    } else {
      context_.send->closeSession(sessionId_);
    }
  }
}

void ProgressPage::returnToFirst() {
  if (context_.navigator && context_.navigator->first()) context_.navigator->popUntil(context_.navigator->first());
}

void ProgressPage::openRow(const QModelIndex& index) {
  if (!index.isValid()) return;
  const int row = index.row();
  const ProgressRowState state = model_->rowState(row);
  const QRect rect = list_->visualRect(index);
  const QPoint at = list_->viewport()->mapFromGlobal(QCursor::pos());
  const bool onRetry = state.canRetry && at.x() >= rect.right() - kRetryWidth;
  if (onRetry || (state.canRetry && !state.errorMessage)) {
    // Once per press: the row is failed only until the retry starts.
    if (context_.send) {
      const SendSessionState* session = context_.send->state().find(sessionId_);
      const SendingFile* file = session ? session->files.find(model_->files().at(static_cast<std::size_t>(row)).id) : nullptr;
      if (file && file->status == FileStatus::failed) context_.send->sendFile(*file, true, 0, sessionId_);
    }
    return;
  }
  if (state.errorMessage) {
    showError(*state.errorMessage);
    return;
  }
  if (state.openablePath && context_.plugins.urlLauncher) {
    context_.plugins.urlLauncher->launch(QUrl::fromLocalFile(*state.openablePath));
  }
}

void ProgressPage::showError(const QString& message) {
  if (!context_.navigator) return;
  const Translations t = context_.locale->translations();
  auto* dialog = new QDialog;
  dialog->setObjectName(QStringLiteral("errorDialog"));
  dialog->setWindowTitle(t.general().error());
  auto* column = new QVBoxLayout(dialog);
  auto* text = new QLabel(message);
  text->setObjectName(QStringLiteral("errorDialogText"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(text);
  auto* close = new QPushButton(t.general().close());
  close->setObjectName(QStringLiteral("errorDialogCloseButton"));
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  column->addWidget(close, 0, Qt::AlignRight);
  context_.navigator->push(std::make_unique<ScreenRoute>(QStringLiteral("error"), RouteKind::dialog, dialog),
                           PageTransition::none);
}

void ProgressPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) redraw();
  if (event->type() == QEvent::PaletteChange) recolorButtonIcons(this);
}

}  // namespace bryndle
