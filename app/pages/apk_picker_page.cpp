/*
 * Shows the installed applications as a searchable list and adds the tapped or chosen ones to the
 * files selected for sending. The page holds the filter in params_ and the picks in chosen_; input
 * changes one of these and then calls refresh(), which rebuilds the model, the switches and the
 * counters from them and from the cached listing. The model serves the rows, and the delegate
 * paints them with icons from a cache that triggers a repaint once a picture is decoded. Adding
 * runs as a coroutine that can outlive the page, so it reaches the page through a QPointer.
 */
#include "pages/apk_picker_page.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "config/foundation/navigator.h"
#include "config/foundation/theme.h"
#include "dialogs/notice_dialogs.h"
#include "gen/locale_settings.h"
#include "pages/button_icons.h"
#include "pages/settings_tab.h"
#include "provider/apk_provider.h"
#include "provider/cross_file_converters.h"
#include "provider/selected_sending_files_notifier.h"
#include "widget/busy_ring.h"
#include "widget/buttons.h"
#include "widget/controls.h"
#include "widget/file_size.h"
#include "widget/icons.h"
#include "widget/thumbnail_cache.h"

namespace bryndle {
namespace {

constexpr int kSearchHeaderHeight = 80;
constexpr int kBottomSpace = 50;
constexpr int kMenuEntryHeight = 48;

// Identifies an application by package and file together, so the same package at two paths counts
// as two entries. Choosing, drawing the tick and caching the icon all compare this key, so they
// have to build it here.
QString applicationKey(const plugins::InstalledApplication& application) {
  return QStringLiteral("apk:") + application.packageName + u'\n' + application.packageFilePath;
}

Logger apkPickerLog() { return Logger(logger_names::filePickerHelper); }

// Adds the applications one after the other, each by its own AddFilesAction, then closes the
// page when it is still shown. A failure leaves the page open and tells the user.
QCoro::Task<> addApplicationsThenClose(std::shared_ptr<SelectedSendingFilesNotifier> selection,
                                       DialogDependencies dialogs, QPointer<ApkPickerPage> page,
                                       std::vector<plugins::InstalledApplication> applications,
                                       std::function<void()> close, std::function<void()> failed) {
  // Holds the message beyond the catch block, where the exception and its what() text are gone.
  std::optional<QString> failure;
  for (const plugins::InstalledApplication& application : applications) {
    // A missing notifier ends the loop without a failure, so the page closes as it does after a
    // success.
    if (!selection) break;
    try {
      // Each action carries a single application. If the third of five fails, the first two have
      // already been dispatched and are not taken back here, and the last two are not tried.
      AddFilesAction<plugins::InstalledApplication> action{
          {application}, &CrossFileConverters::convertApplication};
      auto adding = selection->dispatchAsync(std::move(action));
      co_await std::move(adding);
    } catch (const std::exception& error) {
      failure = QString::fromUtf8(error.what());
      break;
    }
  }
  if (failure) {
    apkPickerLog().warning(QStringLiteral("Failed to add the app"), *failure);
    // The page may have been destroyed during an await; the QPointer is then null. Both callbacks
    // use the page without a check of their own, so they may run only behind this test. The log
    // entry above is written either way.
    if (page) {
      failed();
      showErrorDialog(dialogs, *failure);
    }
    co_return;
  }
  if (page) close();
}

}  // namespace

ApkListModel::ApkListModel(ApkSizeCache& sizes, QObject* parent)
    : QAbstractListModel(parent), sizes_(sizes) {
  // Sizes arrive later than the rows, so a row is first shown without one and its details are
  // announced as changed when the size is read. The scan goes on after a match because several
  // rows may name the same path.
  connect(&sizes_, &ApkSizeCache::sizeRead, this, [this](const QString& path) {
    for (int row = 0; row < rowCount(); ++row) {
      if (applicationAt(row).packageFilePath == path)
        Q_EMIT dataChanged(index(row), index(row), {detailsRole});
    }
  });
}

// Swaps the whole list under a model reset, so indexes taken before the call are no longer valid.
// The chosen keys are kept, and rows that are still listed keep their mark.
void ApkListModel::setApplications(std::vector<plugins::InstalledApplication> applications) {
  beginResetModel();
  applications_ = std::move(applications);
  endResetModel();
}

// Keeps keys instead of records or row numbers, so the marks do not depend on the current filter
// or order. With no rows there is no valid index to announce, hence the check before the signal.
void ApkListModel::setChosen(const std::vector<plugins::InstalledApplication>& chosen) {
  chosen_.clear();
  for (const auto& application : chosen) chosen_.push_back(applicationKey(application));
  if (!applications_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {chosenRole});
}

// The value of chosenRole does not change here. The signal makes the view repaint, and the
// delegate then asks multiSelect() whether to draw the marks.
void ApkListModel::setMultiSelect(bool multiSelect) {
  if (multiSelect_ == multiSelect) return;
  multiSelect_ = multiSelect;
  if (!applications_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {chosenRole});
}

// A flat list: a valid parent is a row, and rows have no children.
int ApkListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(applications_.size());
}

// Until the cache has a size, the line holds just the version, such as "v1.2" for the version name
// "1.2"; sizeRead then brings the view back for the full line.
QString ApkListModel::details(const plugins::InstalledApplication& application) const {
  QString line;
  if (const std::optional<qint64> size = sizes_.size(application.packageFilePath)) {
    line = asReadableFileSize(*size) + QStringLiteral(" • ");
  }
  if (application.versionName) line += u'v' + *application.versionName;
  return line;
}

QVariant ApkListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const plugins::InstalledApplication& application = applicationAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return application.appName;
    case Qt::ToolTipRole:
      return application.appName.toHtmlEscaped();
    case packageNameRole:
      return application.packageName;
    case detailsRole:
      return details(application);
    case chosenRole:
      // A linear search through the chosen keys, made for each row that is painted in multi-select
      // mode.
      return std::find(chosen_.begin(), chosen_.end(), applicationKey(application)) !=
             chosen_.end();
    default:
      return {};
  }
}

ApkRowDelegate::ApkRowDelegate(ThumbnailCache& icons, QObject* parent)
    : QStyledItemDelegate(parent), icons_(icons) {}

QSize ApkRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // The width follows the view, never the text: a long name is cut, the row never widens.
  return QSize(1, kIconEdge + kRowGap);
}

// Works on ApkListModel directly, since it needs the icon bytes and the multi-select flag, which
// have no role. Behind a proxy model the cast gives null and the row stays blank.
void ApkRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  const auto* model = qobject_cast<const ApkListModel*>(index.model());
  if (!model) return;
  const plugins::InstalledApplication& application = model->applicationAt(index.row());
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const ColorScheme& colors = appColorScheme();
  const qreal ratio = painter->device()->devicePixelRatioF();
  // The gap between rows is part of the height from sizeHint() and is cut off here at the bottom,
  // which leaves kIconEdge for the content.
  const QRect row = option.rect.adjusted(15, 0, -15, -kRowGap);

  // The icon's frame, as MemoryThumbnail draws an app icon: some room around the picture.
  const QRect frame(row.left(), row.top(), kIconEdge, kIconEdge);
  QPainterPath framePath;
  framePath.addRoundedRect(QRectF(frame), 10, 10);
  painter->fillPath(framePath, colors.secondaryContainer);
  std::optional<QImage> icon;
  // The cache may have no picture yet, and a decoded one may be null; in both cases the generic
  // glyph below is drawn. The decoded signal repaints the view, and this code then finds the
  // picture.
  if (application.icon && !application.icon->isEmpty()) {
    icon = icons_.picture({applicationKey(application), application.icon, std::nullopt});
  }
  if (icon && !icon->isNull()) {
    painter->setClipPath(framePath);
    const int padding = kIconEdge / 4;
    const QRectF area = QRectF(frame).adjusted(padding, padding, -padding, -padding);
    // Scales the picture to cover the inner area, so its longer side may stick out, and the clip
    // cuts it at the frame. With an edge of 48 the padding is 12 and the area 24 by 24: a 48 by 96
    // picture becomes 24 by 48 and reaches 12 beyond the area above and below.
    const QSizeF cover =
        icon->deviceIndependentSize().scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    painter->drawImage(
        QRectF(area.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), *icon);
    // The texts and the mark lie outside the frame and would vanish if the clip stayed on.
    painter->setClipping(false);
  } else {
    // QRect::center() rounds down, so 15 rather than 16 centres the 32 wide glyph: with an edge of
    // 48 the centre is at 23, the glyph starts at 8 and 8 remain on the far side.
    painter->drawPixmap(
        frame.center() - QPoint(15, 15),
        materialIconPixmap(fileTypeIcon(FileType::apk), 32, colors.onSecondaryContainer, ratio));
  }

  const bool multiSelect = model->multiSelect();
  const int markEdge = 24;
  const int textRight = multiSelect ? row.right() - markEdge - 12 : row.right();
  // QRect::right() is the last column inside the frame, so adding 13 leaves 12 free columns. A
  // frame from 15 to 62 puts the text at 75. In a very narrow view the width stops at 0 instead of
  // going negative.
  const QRect text(frame.right() + 13, row.top(), std::max(0, textRight - frame.right() - 13),
                   row.height());
  QFont nameFont = option.font;
  nameFont.setPixelSize(16);
  QFont smallFont = option.font;
  smallFont.setPixelSize(12);
  const QFontMetrics nameMetrics(nameFont);
  const QFontMetrics smallMetrics(smallFont);
  const int lineGap = 2;
  // Three lines with two gaps, centred as one block. Font heights of 19 and 14 give 19 + 2 * 16 =
  // 51, so in a row 55 high the text starts 2 down; a block taller than the row starts at its top.
  const int block = nameMetrics.height() + 2 * (smallMetrics.height() + lineGap);
  int y = text.top() + std::max(0, (text.height() - block) / 2);
  // Drawn as plain text: a name from the platform is never markup.
  painter->setFont(nameFont);
  painter->setPen(option.palette.color(QPalette::WindowText));
  painter->drawText(QRect(text.left(), y, text.width(), nameMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    nameMetrics.elidedText(application.appName, Qt::ElideRight, text.width()));
  y += nameMetrics.height() + lineGap;
  painter->setFont(smallFont);
  painter->setPen(colors.onSurfaceVariant);
  // Read through the model at paint time, so the size cache is asked for the rows being drawn and
  // not for the whole list.
  const QString details = index.data(ApkListModel::detailsRole).toString();
  painter->drawText(QRect(text.left(), y, text.width(), smallMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    smallMetrics.elidedText(details, Qt::ElideRight, text.width()));
  y += smallMetrics.height() + lineGap;
  painter->drawText(QRect(text.left(), y, text.width(), smallMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    smallMetrics.elidedText(application.packageName, Qt::ElideRight, text.width()));

  if (multiSelect) {
    const bool chosen = index.data(ApkListModel::chosenRole).toBool();
    const QPoint mark(row.right() - markEdge, row.top() + (row.height() - markEdge) / 2);
    painter->drawPixmap(
        mark,
        materialIconPixmap(chosen ? MaterialIcon::checkCircle : MaterialIcon::radioButtonUnchecked,
                           markEdge, chosen ? colors.primary : QColor(Qt::gray), ratio));
  }
  painter->restore();
}

// Members are initialised in the order the class declares them, so dependencies_ has to be
// declared before apkLists_, and params_ before listedKey_, which read them here.
ApkPickerPage::ApkPickerPage(Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      apkLists_(dependencies_.apkLists()),
      listedKey_(CachedApkProviderParam::of(params_)) {
  setObjectName(QStringLiteral("apkPickerPage"));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The bar, the menu entries, the labels and the add button start without text; retranslate() at
  // the end of the constructor fills them in.
  bar_ = new PageBar(QString(), dependencies_.locale);
  connect(bar_, &PageBar::backRequested, this, [this] {
    if (dependencies_.navigator) dependencies_.navigator->maybePop();
  });
  menuButton_ = new QToolButton;
  menuButton_->setObjectName(QStringLiteral("apkPickerMenuButton"));
  menuButton_->setAutoRaise(true);
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  menuButton_->setStyleSheet(
      QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
  setButtonIcon(menuButton_, MaterialIcon::moreVert, 24);
  menu_ = new QMenu(menuButton_);
  menu_->setObjectName(QStringLiteral("apkPickerMenu"));
  menu_->setStyleSheet(
      QStringLiteral("QMenu::item { min-height: %1px; padding: 0px 24px 0px 8px; }")
          .arg(kMenuEntryHeight - 2));
  excludeSystem_ = menu_->addAction(QString());
  excludeSystem_->setObjectName(QStringLiteral("apkExcludeSystemApps"));
  excludeSystem_->setCheckable(true);
  excludeNonLaunchable_ = menu_->addAction(QString());
  excludeNonLaunchable_->setObjectName(QStringLiteral("apkExcludeNonLaunchableApps"));
  excludeNonLaunchable_->setCheckable(true);
  menuButton_->setMenu(menu_);
  // If the bar's layout were not a horizontal row, the cast would give null and the menu button
  // would not appear on the page.
  if (auto* barRow = qobject_cast<QHBoxLayout*>(bar_->layout())) barRow->addWidget(menuButton_);
  // Listens to triggered, which setChecked() does not emit; with toggled, the setChecked() in
  // refresh() would come back here and flip the parameter again. The parameter is the source of
  // the tick, which refresh() sets from it.
  connect(excludeSystem_, &QAction::triggered, this, [this] {
    ApkProviderParam next = params_;
    next.includeSystemApps = !next.includeSystemApps;
    replaceParams(next);
  });
  connect(excludeNonLaunchable_, &QAction::triggered, this, [this] {
    ApkProviderParam next = params_;
    next.onlyAppsWithLaunchIntent = !next.onlyAppsWithLaunchIntent;
    replaceParams(next);
  });
  column->addWidget(bar_);

  auto* searchHeader = new QWidget;
  searchHeader->setObjectName(QStringLiteral("apkSearchHeader"));
  searchHeader->setFixedHeight(kSearchHeaderHeight);
  auto* searchRow = new QHBoxLayout(searchHeader);
  // Margins of 12 above and below leave 56 of the header's 80, enough for the field's minimum of
  // 48.
  searchRow->setContentsMargins(15, 12, 15, 12);
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("apkSearchField"));
  search_->setMinimumHeight(48);
  search_->addAction(materialIcon(MaterialIcon::search, palette().color(QPalette::Text), 20),
                     QLineEdit::LeadingPosition);
  clear_ =
      search_->addAction(materialIcon(MaterialIcon::close, palette().color(QPalette::Text), 20),
                         QLineEdit::TrailingPosition);
  clear_->setObjectName(QStringLiteral("apkSearchClear"));
  clear_->setVisible(false);
  // Clearing goes through textChanged like typing does, so the query and the list follow without
  // extra code.
  connect(clear_, &QAction::triggered, search_, &QLineEdit::clear);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    ApkProviderParam next = params_;
    next.query = text;
    replaceParams(next);
  });
  searchRow->addWidget(search_);
  // The navigator focuses the page it shows: the search field takes it.
  setFocusProxy(search_);
  column->addWidget(searchHeader);

  auto* countRow = new QHBoxLayout;
  countRow->setContentsMargins(15, 0, 15, 8);
  count_ = new QLabel;
  count_->setObjectName(QStringLiteral("apkCount"));
  count_->setTextFormat(Qt::PlainText);
  multiLabel_ = new QLabel;
  multiLabel_->setObjectName(QStringLiteral("apkSelectMultipleLabel"));
  multiLabel_->setTextFormat(Qt::PlainText);
  multiSwitch_ = new SettingsSwitch;
  multiSwitch_->setObjectName(QStringLiteral("apkSelectMultipleSwitch"));
  countRow->addWidget(count_);
  countRow->addStretch(1);
  countRow->addWidget(multiLabel_);
  countRow->addSpacing(8);
  countRow->addWidget(multiSwitch_);
  column->addLayout(countRow);
  // The parameter is written before refresh() compares it with the switch, so the two agree and
  // the switch is not set again. Turning the switch off leaves chosen_ alone: earlier picks and
  // their add button stay.
  connect(multiSwitch_, &SettingsSwitch::toggled, this, [this](bool on) {
    // In place: the list keeps its key and is not asked for again.
    params_.selectMultipleApps = on;
    refresh();
  });

  loadingView_ = new QWidget;
  loadingView_->setObjectName(QStringLiteral("apkLoading"));
  auto* loadingLayout = new QVBoxLayout(loadingView_);
  // The round indicator shown while the applications are listed (and after a failed listing).
  auto* busy = new BusyRing(40, true);
  busy->setObjectName(QStringLiteral("apkLoadingIndicator"));
  loadingLayout->addWidget(busy, 0, Qt::AlignCenter);
  column->addWidget(loadingView_, 1);

  model_ = new ApkListModel(dependencies_.apkSizes, this);
  icons_ = new ThumbnailCache(ApkRowDelegate::kIconEdge, 300, this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("apkList"));
  list_->setModel(model_);
  list_->setItemDelegate(new ApkRowDelegate(*icons_, list_));
  // Lets the view measure one row for all of them, which holds as long as sizeHint() ignores the
  // index.
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  // The picks live in chosen_, not in the view's selection, so that they survive model resets;
  // clicks arrive through clicked and tapRow().
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->viewport()->setAutoFillBackground(false);
  connect(list_, &QListView::clicked, this,
          [this](const QModelIndex& index) { tapRow(index.row()); });
  // The signal is not matched to a row: the whole viewport is repainted, and the delegate looks
  // its icons up again.
  connect(icons_, &ThumbnailCache::decoded, list_->viewport(), qOverload<>(&QWidget::update));
  column->addWidget(list_, 1);
  // Room under the last row, so that the floating button never covers it.
  auto* bottomSpace = new QWidget;
  bottomSpace->setObjectName(QStringLiteral("apkBottomSpace"));
  bottomSpace->setFixedHeight(kBottomSpace);
  column->addWidget(bottomSpace);

  // A child of the page that is in no layout, so it floats over the list; placeAddButton() has to
  // set its geometry whenever the text or the page size changes.
  auto* add = new Button(ButtonKind::filled, QString(), this);
  add->setMaterialIcon(MaterialIcon::add, 20);
  addButton_ = add;
  addButton_->setObjectName(QStringLiteral("apkAddButton"));
  addButton_->setCursor(Qt::PointingHandCursor);
  addButton_->setMinimumHeight(48);
  addButton_->hide();
  connect(addButton_, &QPushButton::clicked, this, &ApkPickerPage::addChosen);

  // The ended listing may belong to another key. refresh() looks up the page's own key again, so
  // such a signal merely repeats the current state.
  connect(&apkLists_, &ApkListCache::listingEnded, this, &ApkPickerPage::refresh);
  retranslate();
  refresh();
}

ApkPickerPage::~ApkPickerPage() = default;

std::unique_ptr<ScreenRoute> ApkPickerPage::route(Dependencies dependencies) {
  return std::make_unique<ScreenRoute>(QStringLiteral("apkPicker"), RouteKind::page,
                                       new ApkPickerPage(std::move(dependencies)));
}

// The key has to follow the parameters before refresh() runs, or the page would show the listing
// of the previous filter.
void ApkPickerPage::replaceParams(ApkProviderParam next) {
  params_ = std::move(next);
  listedKey_ = CachedApkProviderParam::of(params_);
  refresh();
}

// Brings all widgets in line with params_, chosen_ and the cached listing. It may be called at any
// time after construction, and repeating it without a change gives the same page.
void ApkPickerPage::refresh() {
  excludeSystem_->setChecked(!params_.includeSystemApps);
  excludeNonLaunchable_->setChecked(params_.onlyAppsWithLaunchIntent);
  clear_->setVisible(!params_.query.isEmpty());
  // Setting the switch can emit toggled, whose handler calls refresh() again; the comparison ends
  // that after one round.
  if (multiSwitch_->isChecked() != params_.selectMultipleApps)
    multiSwitch_->setChecked(params_.selectMultipleApps);

  const ApkListCache::Entry& listing = apkLists_.listing(listedKey_);
  loading_ = !listing.loaded;
  // Rows of the former filter are removed while the new listing is loading, so they can be neither
  // counted nor tapped.
  if (loading_) {
    model_->setApplications({});
  } else {
    model_->setApplications(filterInstalledApps(listing.applications, params_.query));
  }
  model_->setMultiSelect(params_.selectMultipleApps);
  model_->setChosen(chosen_);
  loadingView_->setVisible(loading_);
  list_->setVisible(!loading_);
  const Translations t = dependencies_.locale.translations();
  // Counts the rows left by the search, whereas the add button counts all picks, hidden ones
  // included: with three picks and a search that leaves one row, the page shows 1 here and 3 on
  // the button.
  count_->setText(t.apkPickerPage().apps(model_->rowCount()));
  addButton_->setText(t.apkPickerPage().addApps(static_cast<qint64>(chosen_.size())));
  addButton_->setVisible(!chosen_.empty());
  // Comes after setText(), because the button's width is computed from its text.
  placeAddButton();
}

void ApkPickerPage::retranslate() {
  const Translations t = dependencies_.locale.translations();
  bar_->setTitle(t.apkPickerPage().title());
  excludeSystem_->setText(t.apkPickerPage().excludeSystemApps());
  excludeNonLaunchable_->setText(t.apkPickerPage().excludeAppsWithoutLaunchIntent());
  multiLabel_->setText(t.apkPickerPage().selectMultipleApps());
  addButton_->setText(t.apkPickerPage().addApps(static_cast<qint64>(chosen_.size())));
  count_->setText(t.apkPickerPage().apps(model_ ? model_->rowCount() : 0));
}

// In multi-select mode a tap adds the application to the picks or takes it out again; otherwise it
// adds that one application and closes the page. Taps are ignored while an addition is running.
void ApkPickerPage::tapRow(int row) {
  if (adding_ || row < 0 || row >= model_->rowCount()) return;
  const plugins::InstalledApplication application = model_->applicationAt(row);
  if (params_.selectMultipleApps) {
    const QString key = applicationKey(application);
    const auto found = std::find_if(
        chosen_.begin(), chosen_.end(),
        [&](const plugins::InstalledApplication& c) { return applicationKey(c) == key; });
    if (found == chosen_.end()) {
      // Appending keeps the order of the taps, which is also the order in which addChosen() hands
      // the applications over.
      chosen_.push_back(application);
    } else {
      chosen_.erase(found);
    }
    refresh();
    return;
  }
  // Set before the call because a QCoro task starts at once: a failure without any suspension
  // resets the flag before the call returns, and setting it afterwards would block the page for
  // good. After a success it stays set, so nothing more can be added while the page closes.
  adding_ = true;
  QPointer<ApkPickerPage> self(this);
  static_cast<void>(addApplicationsThenClose(
      dependencies_.selectedSendingFiles,
      DialogDependencies{dependencies_.navigator, dependencies_.locale}, self, {application},
      [self] { self->closePage(); }, [self] { self->adding_ = false; }));
}

void ApkPickerPage::addChosen() {
  if (adding_ || chosen_.empty()) return;
  adding_ = true;
  QPointer<ApkPickerPage> self(this);
  // The coroutine gets its own copy of chosen_, and the page's picks stay as they are. After a
  // failure the user can press the button again, which dispatches all of them anew, including
  // those that went through. Dropping the returned task does not stop the coroutine.
  static_cast<void>(addApplicationsThenClose(
      dependencies_.selectedSendingFiles,
      DialogDependencies{dependencies_.navigator, dependencies_.locale}, self, chosen_,
      [self] { self->closePage(); }, [self] { self->adding_ = false; }));
}

// Looks for the route that holds this page instead of popping the topmost one, since another route
// may have been opened above it while the files were being added.
void ApkPickerPage::closePage() {
  if (!dependencies_.navigator) return;
  for (ScreenRoute* route : dependencies_.navigator->routes()) {
    if (route->widget() == this) {
      dependencies_.navigator->pop(route);
      // Leaves at once: the pop changes the routes that this loop walks through.
      return;
    }
  }
}

void ApkPickerPage::placeAddButton() {
  // Room for the icon and the text in full: the hint of a button shortened once stays short.
  const QSize hint = QSize(addButton_->fontMetrics().horizontalAdvance(addButton_->text()) +
                               2 * Button::kSidePadding + Button::kIconGap + 20 + 8,
                           std::max(48, addButton_->sizeHint().height()));
  // Keeps 16 free on both sides. On a page 400 wide, a hint of 180 fits and the button starts at
  // 400 - 180 - 16 = 204; on a page 150 wide it shrinks to 118 and starts at 16.
  const int width = std::min(hint.width(), std::max(0, this->width() - 32));
  addButton_->setGeometry(this->width() - width - 16, height() - hint.height() - 16, width,
                          hint.height());
  // Keeps the button above the list and the other children that share its place.
  addButton_->raise();
}

void ApkPickerPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeAddButton();
}

void ApkPickerPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // refresh() follows because the new texts may change the width of the add button, which
  // retranslate() does not place.
  if (event->type() == QEvent::LanguageChange) {
    retranslate();
    refresh();
  }
  // The icons were drawn in the old text colour and have to be made again. The search icon was the
  // first action added to the field, so first() finds it; the rows need nothing here, as the
  // delegate reads the colours at each paint.
  if (event->type() == QEvent::PaletteChange) {
    recolorButtonIcons(this);
    const QColor text = palette().color(QPalette::Text);
    if (!search_->actions().isEmpty())
      search_->actions().first()->setIcon(materialIcon(MaterialIcon::search, text, 20));
    clear_->setIcon(materialIcon(MaterialIcon::close, text, 20));
  }
}

}  // namespace bryndle
