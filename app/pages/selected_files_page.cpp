/*
 * Shows the items chosen for sending as a list of cards under a header with their count and total
 * size. The selection notifier holds the data: SelectedItemsModel puts it before the list, and the
 * delegate draws a card from the model's roles. A click runs the other way, from the delegate's
 * hit test through a queued signal to editItem, deleteItem or openItem, which check the row
 * against the notifier's current state. Edits and removals are dispatched to the notifier, whose
 * changed signal then refreshes the header. Painting and hit testing share the same card and
 * button geometry, so the two have to change together.
 */
#include "pages/selected_files_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/foundation/color_scheme.h"
#include "config/foundation/navigator.h"
#include "config/foundation/theme.h"
#include "dialogs/dialog_frames.h"
#include "dialogs/input_dialogs.h"
#include "dialogs/notice_dialogs.h"
#include "dialogs/open_file_dialog.h"
#include "gen/locale_settings.h"
#include "pages/selected_items.h"
#include "plugins/desktop_plugins.h"
#include "provider/selected_sending_files_notifier.h"
#include "widget/controls.h"
#include "widget/fading_text.h"
#include "widget/file_size.h"
#include "widget/icons.h"
#include "widget/thumbnails.h"

namespace bryndle {
namespace {

// A row is card plus gap, 72 + 8 = 80 pixels; paint and editorEvent take half the gap off the top
// and half off the bottom.
constexpr int kItemCardHeight = 72;
constexpr int kItemCardGap = 8;

// Opens the item; the dialog of a file that does not open goes to the navigator.
QCoro::Task<> editMessage(DialogDependencies dialogs,
                          std::shared_ptr<SelectedSendingFilesNotifier> selection, CrossFile item) {
  // The parameters are taken by value, so the coroutine keeps its own item and its share of the
  // notifier while the dialog is open, even if the page closes meanwhile.
  auto asking = askMessage(dialogs, QString::fromUtf8(item.bytes.value_or(QByteArray())));
  const std::optional<QString> text = co_await std::move(asking);
  if (!text || !selection) co_return;
  // The item is found again by what it is: the selection may have changed meanwhile.
  const std::vector<CrossFile>& now = selection->state();
  // With equal items in the selection the first one gets the new text; if none is equal any more,
  // the answer is dropped. Returning right after the dispatch also means the loop does not read
  // the list again once it has changed.
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] == item) {
      selection->dispatch(UpdateMessageAction{*text, static_cast<qsizetype>(i)});
      co_return;
    }
  }
}

}  // namespace

// The file type alone is not enough: a text file without bytes counts as a file. A message with
// empty bytes still counts as a message.
bool isMessageItem(const CrossFile& item) {
  return item.fileType == FileType::text && item.bytes.has_value();
}

QString selectedItemTitle(const CrossFile& item) {
  if (!isMessageItem(item)) return item.name;
  QString text = QString::fromUtf8(*item.bytes);
  // The pair goes first so that it becomes one blank: "a\r\nb" gives "a b", while replacing the
  // single characters first would give two blanks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

QRect SelectedFileCardDelegate::deleteRect(const QRect& card) {
  // QRect::right() is left + width - 1. For a card at x 0 with width 600 it is 599, so the button
  // covers x 555 to 590; in a card 72 high it starts 18 pixels below the top.
  return QRect(card.right() - 44, card.top() + (card.height() - 36) / 2, 36, 36);
}

QRect SelectedFileCardDelegate::editRect(const QRect& card) {
  // The shift is the button's 36 pixels plus a gap of 4, so in the same example this button covers
  // x 515 to 550.
  return deleteRect(card).translated(-40, 0);
}

void SelectedFileCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  const auto item = index.data(SelectedItemsModel::itemRole).value<CrossFile>();
  // The view's painter is handed on from row to row, so the font, pen and render hint set here are
  // undone by the restore at the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const ColorScheme& scheme = appColorScheme();
  const QRect card = option.rect.adjusted(0, kItemCardGap / 2, 0, -kItemCardGap / 2);
  QPainterPath background;
  background.addRoundedRect(card, 12, 12);
  painter->fillPath(background,
                    mixColors(option.palette.color(QPalette::Base), scheme.primary, 0.05));

  // The thumbnail's frame, as on every page: 50 pixels with rounded corners.
  const int edge = FileThumbnail::kDefaultEdge;
  const QRect picture(card.left() + 12, card.top() + (card.height() - edge) / 2, edge, edge);
  paintThumbnailFrame(painter, picture,
                      index.data(SelectedItemsModel::pictureRole).value<QPixmap>(),
                      isMessageItem(item) ? MaterialIcon::subject : fileTypeIcon(item.fileType));
  const bool message = isMessageItem(item);
  // Text ends 8 pixels before the leftmost button shown. A plain file has no edit button, so its
  // title gets 40 pixels more.
  const int buttonsLeft = (message ? editRect(card) : deleteRect(card)).left() - 8;
  const int textLeft = picture.right() + 12;
  // In a very narrow list the buttons may start left of the text; the width then stays at 0
  // instead of turning negative.
  const int textWidth = std::max(0, buttonsLeft - textLeft);
  QFont titleFont = option.font;
  const QFontMetrics titleMetrics(titleFont);
  QFont sizeFont = option.font;
  sizeFont.setPointSizeF(sizeFont.pointSizeF() * 0.85);
  const QFontMetrics sizeMetrics(sizeFont);
  // Centres both lines as one block with 2 pixels between them: with line heights of 20 and 17 in
  // a card of 72, the block starts (72 - 39) / 2 = 16 pixels down.
  const int top =
      card.top() + (card.height() - titleMetrics.height() - sizeMetrics.height() - 2) / 2;
  painter->setFont(titleFont);
  // One line that fades out where it is too long; the buttons keep their place.
  drawFadingText(painter, QRect(textLeft, top, textWidth, titleMetrics.height()),
                 selectedItemTitle(item), option.palette.color(QPalette::Text));
  painter->setFont(sizeFont);
  painter->setPen(option.palette.color(QPalette::PlaceholderText));
  painter->drawText(
      QRect(textLeft, top + titleMetrics.height() + 2, textWidth, sizeMetrics.height()),
      Qt::AlignLeft | Qt::AlignVCenter, asReadableFileSize(item.size));
  // The icons are rendered for the device's pixel ratio to stay sharp on scaled screens. Taking 6
  // pixels off each side of a 36 pixel button leaves the 24 pixels the icon is made for.
  const qreal ratio = painter->device()->devicePixelRatioF();
  if (message)
    painter->drawPixmap(
        editRect(card).adjusted(6, 6, -6, -6),
        materialIconPixmap(MaterialIcon::edit, 24, option.palette.color(QPalette::Text), ratio));
  painter->drawPixmap(
      deleteRect(card).adjusted(6, 6, -6, -6),
      materialIconPixmap(MaterialIcon::delete_, 24, option.palette.color(QPalette::Text), ratio));
  painter->restore();
}

QSize SelectedFileCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // No width of its own: the list gives each row its viewport's width and the row is drawn to
  // it. A width read off option.rect is the last layout's, which made the list scroll sideways
  // once its vertical scroll bar took room.
  return QSize(0, kItemCardHeight + kItemCardGap);
}

bool SelectedFileCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                           const QStyleOptionViewItem& option,
                                           const QModelIndex& index) {
  // Acts on release of the left button; other events return false and stay with the view's own
  // handling.
  if (event->type() != QEvent::MouseButtonRelease) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  // The same rectangle as in paint. A click in the gap between two cards therefore hits neither.
  const QRect card = option.rect.adjusted(0, kItemCardGap / 2, 0, -kItemCardGap / 2);
  const QPoint at = mouse->position().toPoint();
  if (!card.contains(at)) return false;
  const auto item = index.data(SelectedItemsModel::itemRole).value<CrossFile>();
  const int row = index.row();
  // Told after this event: the answer may change the model that delivers it.
  if (deleteRect(card).contains(at)) {
    // The row travels as a plain number and may be out of date on arrival, which is why the page's
    // handlers check its range again. With the delegate as context, the call is dropped if the
    // delegate is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, row] { Q_EMIT deleteRequested(row); }, Qt::QueuedConnection);
  } else if (isMessageItem(item) && editRect(card).contains(at)) {
    // For a plain file the edit area belongs to the card, so a click there falls through to
    // opening it.
    QMetaObject::invokeMethod(
        this, [this, row] { Q_EMIT editRequested(row); }, Qt::QueuedConnection);
  } else {
    QMetaObject::invokeMethod(
        this, [this, row] { Q_EMIT openRequested(row); }, Qt::QueuedConnection);
  }
  return true;
}

// The argument is moved into dependencies_, which is declared first, so the later initialisers
// must read the locale from the member and not from the parameter.
SelectedFilesPage::SelectedFilesPage(Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      bar_(new PageBar(QString(), dependencies_.locale)),
      count_(new QLabel),
      size_(new QLabel),
      deleteAll_(
          makeDialogButton(QString(), QStringLiteral("deleteAllButton"), ButtonKind::filled)),
      list_(new QListView) {
  setObjectName(QStringLiteral("selectedFilesPage"));
  setAutoFillBackground(true);
  Navigator* navigator = dependencies_.navigator;
  connect(bar_, &PageBar::backRequested, navigator, &Navigator::maybePop);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(bar_);
  auto* centre = new QHBoxLayout;
  auto* column = new QWidget;
  column->setMaximumWidth(600);
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(15, 0, 15, 10);
  auto* header = new QHBoxLayout;
  auto* counts = new QVBoxLayout;
  count_->setObjectName(QStringLiteral("selectionFiles"));
  size_->setObjectName(QStringLiteral("selectionSize"));
  counts->addWidget(count_);
  counts->addWidget(size_);
  header->addLayout(counts, 1);
  header->addWidget(deleteAll_);
  // Clears the selection and then returns to the navigator's first page, since nothing is left to
  // show here.
  connect(deleteAll_, &QPushButton::clicked, this, [this, navigator] {
    if (dependencies_.selectedSendingFiles)
      dependencies_.selectedSendingFiles->dispatch(ClearSelectionAction{});
    navigator->popUntil(navigator->first());
  });
  columnLayout->addLayout(header);
  list_->setObjectName(QStringLiteral("selectedFilesList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // Lets the view measure one row and reuse the result, which holds as long as sizeHint gives the
  // same height for every item.
  list_->setUniformItemSizes(true);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setMouseTracking(false);
  list_->viewport()->setAutoFillBackground(false);
  auto* delegate = new SelectedFileCardDelegate(list_);
  list_->setItemDelegate(delegate);
  connect(delegate, &SelectedFileCardDelegate::editRequested, this, &SelectedFilesPage::editItem);
  connect(delegate, &SelectedFileCardDelegate::deleteRequested, this,
          &SelectedFilesPage::deleteItem);
  connect(delegate, &SelectedFileCardDelegate::openRequested, this, &SelectedFilesPage::openItem);
  if (dependencies_.selectedSendingFiles) {
    // Without a selection model_ stays null, the list has no rows and the header counts zero
    // items.
    model_ =
        new SelectedItemsModel(*dependencies_.selectedSendingFiles, dependencies_.locale, this);
    list_->setModel(model_);
    connect(dependencies_.selectedSendingFiles.get(), &ServiceBase::changed, this,
            &SelectedFilesPage::refreshHeader);
  }
  columnLayout->addWidget(list_, 1);
  // The column takes the width up to its maximum of 600, and the stretches share the rest: in a
  // page 1000 wide, 200 on each side.
  centre->addStretch(0);
  centre->addWidget(column, 1);
  centre->addStretch(0);
  outer->addLayout(centre, 1);
  // The title, button and labels were created with empty texts and get their first ones here, so
  // this comes after the model is in place for the header to count.
  retranslate();
}

// Includes the header because its count and size are set inside translated sentences.
void SelectedFilesPage::retranslate() {
  const Translations t = dependencies_.locale.translations();
  bar_->setTitle(t.sendTab().selection().title());
  deleteAll_->setText(t.selectedFilesPage().deleteAll());
  refreshHeader();
}

void SelectedFilesPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
}

void SelectedFilesPage::refreshHeader() {
  // The sum is kept in 64 bits, so selections beyond 4 GB add up correctly.
  const std::vector<CrossFile> items = model_ ? model_->items() : std::vector<CrossFile>{};
  std::int64_t total = 0;
  for (const CrossFile& item : items) total += item.size;
  const Translations t = dependencies_.locale.translations();
  count_->setText(t.sendTab().selection().files(static_cast<qint64>(items.size())));
  size_->setText(t.sendTab().selection().size(asReadableFileSize(total)));
}

void SelectedFilesPage::editItem(int row) {
  if (!dependencies_.selectedSendingFiles) return;
  const std::vector<CrossFile>& items = dependencies_.selectedSendingFiles->state();
  if (row < 0 || static_cast<std::size_t>(row) >= items.size() ||
      !isMessageItem(items[static_cast<std::size_t>(row)]))
    return;
  // The task is not awaited: the coroutine goes on by itself while the dialog is open, and the
  // item is copied into it before this call returns.
  static_cast<void>(editMessage(dialogs(), dependencies_.selectedSendingFiles,
                                items[static_cast<std::size_t>(row)]));
}

void SelectedFilesPage::deleteItem(int row) {
  if (!dependencies_.selectedSendingFiles) return;
  // Taken before the dispatch, which changes the size. A value of 1 means the last item was
  // removed, and the page then closes as with "Delete all"; with 2 it stays open.
  const std::size_t before = dependencies_.selectedSendingFiles->state().size();
  if (row < 0 || static_cast<std::size_t>(row) >= before) return;
  dependencies_.selectedSendingFiles->dispatch(RemoveSelectedFileAction{row});
  if (before == 1) dependencies_.navigator->popUntil(dependencies_.navigator->first());
}

void SelectedFilesPage::openItem(int row) {
  if (!dependencies_.selectedSendingFiles) return;
  const std::vector<CrossFile>& items = dependencies_.selectedSendingFiles->state();
  if (row < 0 || static_cast<std::size_t>(row) >= items.size()) return;
  const CrossFile& item = items[static_cast<std::size_t>(row)];
  // An item without a path, such as a message held only as bytes, has nothing to hand to the
  // system, so the click does nothing.
  if (!item.path || item.path->isEmpty()) return;
  PluginDesktopLauncher launcher(dependencies_.plugins);
  // The callback carries its own copy of the dialog dependencies, so showing the notice does not
  // need the page.
  openFile(launcher, item.fileType, *item.path, [dialogs = dialogs()](const QString& path) {
    static_cast<void>(openCannotOpenFileDialog(dialogs, path));
  });
}

}  // namespace bryndle
