/*
 * Lets the user set where the files of one receive session go and which are taken under which
 * names. The model keeps its own list of the offered files but reads every tick and chosen name
 * from the receive selection, so the check boxes, the name dialog and the quick actions all meet
 * in that one shared object. A change there returns through the model's watch as dataChanged, and
 * the delegate paints the rows again. Destination and gallery choices go to the server, whose
 * watch calls rebuild. The session can end while the page is open, so sessionIsMine has to hold
 * before its state is read.
 */
#include "pages/receive_options_page.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/util/peer_text.h"
#include "config/foundation/color_scheme.h"
#include "config/foundation/navigator.h"
#include "config/foundation/theme.h"
#include "gen/locale_settings.h"
#include "pages/button_icons.h"
#include "pages/file_name_input_dialog.h"
#include "pages/quick_actions_dialog.h"
#include "plugins/file_dialogs_plugin.h"
#include "provider/network/server_service.h"
#include "provider/selected_receiving_files_notifier.h"
#include "util/platform.h"
#include "widget/controls.h"
#include "widget/fading_text.h"
#include "widget/file_size.h"
#include "widget/icons.h"

namespace bryndle {
namespace {

// The button has no parent yet; adding it to a layout of the page gives it one. Text never appears
// on it, so rebuild sets tool tips for the two buttons kept as members.
QToolButton* iconButton(const QString& objectName, MaterialIcon icon) {
  auto* button = new QToolButton;
  button->setObjectName(objectName);
  setButtonIcon(button, icon, 22);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Draws a file's row: the type icon, the name on one line fading out at its end with the status
// line under it, the pencil (grey while the file is skipped) and the check box at the end.
class ReceiveOptionsDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Shared with the table, which uses it as its fixed row size. After 8 pixels of margin above and
  // below, 44 remain, which paint splits into two lines of 22.
  static constexpr int kRowHeight = 60;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // No width of its own: each cell takes its column's width and the name fades to it.
    return QSize(0, kRowHeight);
  }

  // Draws each cell without the base class, so no selection or hover background appears. The
  // painter is shared by the cells, hence save and restore around the font and pen changes.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    const QRect cell = option.rect;
    const QPalette& palette = option.palette;
    switch (index.column()) {
      case ReceiveOptionsModel::nameColumn: {
        // QRect::right() is the last pixel inside, left + width - 1. In a cell starting at 0 the
        // icon covers 4 to 27, and the text starts at 27 + 16 = 43.
        const QRect icon(cell.left() + 4, cell.center().y() - 12, 24, 24);
        index.data(Qt::DecorationRole).value<QIcon>().paint(painter, icon);
        const int left = icon.right() + 16;
        // A column narrower than the icon and its gaps would give a negative width; the text area
        // then shrinks to nothing instead.
        const QRect text(left, cell.top() + 8, std::max(0, cell.right() - left - 4),
                         cell.height() - 16);
        const int line = text.height() / 2;
        painter->setFont(option.font);
        drawFadingText(painter, QRect(text.left(), text.top(), text.width(), line),
                       index.data(Qt::DisplayRole).toString(), palette.color(QPalette::Text));
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.9);
        painter->setFont(small);
        painter->setPen(index.data(ReceiveOptionsModel::statusColorRole).value<QColor>());
        // Takes what the first line left over, so with an odd height the spare pixel goes to the
        // status line.
        const QRect status(text.left(), text.top() + line, text.width(), text.height() - line);
        painter->drawText(status, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(small).elidedText(
                              index.data(ReceiveOptionsModel::statusTextRole).toString(),
                              Qt::ElideRight, status.width()));
        break;
      }
      case ReceiveOptionsModel::editColumn: {
        const QRect icon(cell.center().x() - 10, cell.center().y() - 10, 20, 20);
        index.data(Qt::DecorationRole).value<QIcon>().paint(painter, icon);
        break;
      }
      case ReceiveOptionsModel::checkColumn: {
        // The option is const, so a copy carries the changes: a 24 by 24 square in the middle of
        // the cell, no focus state, and on or off according to the model.
        QStyleOptionViewItem check(option);
        check.rect = QRect(0, 0, 24, 24);
        check.rect.moveCenter(cell.center());
        check.state &= ~QStyle::State_HasFocus;
        check.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On
                                                                             : QStyle::State_Off;
        // A view passes its widget along; painting without one falls back to the application's
        // style.
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, option.widget);
        break;
      }
      default:
        break;
    }
    painter->restore();
  }

  // Turns a click or a key on the check cell into a setData call. The whole cell counts, not just
  // the square drawn in its middle. Other columns return false, which leaves the event to the
  // view; that is how a click on the pencil still ends up in the table's clicked signal.
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (index.column() != ReceiveOptionsModel::checkColumn) return false;
    bool toggle = false;
    // Toggling on the release lets the user drag off the cell to change their mind. A double click
    // brings two releases, so it toggles twice and ends where it began.
    if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      toggle =
          mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonPress ||
               event->type() == QEvent::MouseButtonDblClick) {
      return true;  // the release decides
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      toggle = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    if (!toggle) return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  }
};

}  // namespace

// The list of files is fixed from here on; only the selection changes. Selection and texts are
// held by reference and must outlive the model.
ReceiveOptionsModel::ReceiveOptionsModel(std::vector<FileDto> files,
                                         SelectedReceivingFilesNotifier& selection,
                                         const LocaleSettings& texts, QObject* parent)
    : QAbstractTableModel(parent), files_(std::move(files)), selection_(selection), texts_(texts) {
  // The callback does not look at what changed, so it reports the whole grid, from the first cell
  // to the check column of the last row. With no files the last row would be -1, an invalid index,
  // hence the test.
  selection_.watch(this, [this](const auto&) {
    if (!files_.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
  });
}

// A valid parent means a question about children of a cell, and a table has none.
int ReceiveOptionsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(files_.size());
}

int ReceiveOptionsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columnCount_;
}

// No entry in the selection means skipped, an entry equal to the offered name means unchanged, and
// another name means renamed. A file offered as a.txt and chosen as b.txt therefore reads as
// renamed. The row must lie in the list, since at() throws otherwise.
QString ReceiveOptionsModel::statusLine(int row) const {
  const FileDto& file = files_.at(static_cast<std::size_t>(row));
  const QString* chosen = selection_.state().find(file.id);
  const Translations t = texts_.translations();
  const QString word = !chosen                    ? t.general().skipped()
                       : *chosen == file.fileName ? t.general().unchanged()
                                                  : t.general().renamed();
  return word + QStringLiteral(" - ") + asReadableFileSize(file.size);
}

// Looks the file up in the selection at each call and caches nothing, so a repaint is enough to
// show a new tick or name. Roles that a column does not handle fall through to the empty value at
// the end.
QVariant ReceiveOptionsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const FileDto& file = files_.at(static_cast<std::size_t>(index.row()));
  const QString* chosen = selection_.state().find(file.id);
  // Follows the same three cases as statusLine, so that the colour and the word agree: grey for
  // skipped, orange for renamed, the scheme's colour for unchanged.
  const auto statusColor = [&]() -> QColor {
    if (!chosen) return QColor(Qt::gray);
    if (*chosen != file.fileName) return QColor(kWarningOrange);
    return appColorScheme().onSecondaryContainer;
  };
  switch (index.column()) {
    case nameColumn:
      if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // A skipped file has no chosen name, so its row goes on showing the offered one.
        const QString name = chosen ? *chosen : file.fileName;
        return role == Qt::ToolTipRole ? literalToolTip(name) : displayPeerText(name);
      }
      if (role == Qt::DecorationRole)
        return materialIcon(fileTypeIcon(file.fileType, MaterialIcon::insertDriveFile),
                            QApplication::palette().color(QPalette::Text), 24);
      if (role == statusTextRole) return statusLine(index.row());
      if (role == statusColorRole) return statusColor();
      break;
    case statusColumn:
      if (role == Qt::DisplayRole) return statusLine(index.row());
      if (role == Qt::ForegroundRole) return statusColor();
      break;
    case editColumn:
      if (role == Qt::DecorationRole) {
        return materialIcon(
            MaterialIcon::edit,
            chosen ? QApplication::palette().color(QPalette::Text) : QColor(Qt::gray), 20);
      }
      if (role == Qt::ToolTipRole) return texts_.translations().general().edit();
      break;
    case checkColumn:
      if (role == Qt::CheckStateRole) return chosen ? Qt::Checked : Qt::Unchecked;
      break;
    default:
      break;
  }
  return {};
}

// Takes only ticks. It emits no dataChanged itself: the view hears of the change through the watch
// on the selection, the same way as for a rename.
bool ReceiveOptionsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != checkColumn || role != Qt::CheckStateRole) return false;
  const FileDto& file = files_.at(static_cast<std::size_t>(index.row()));
  // Ticking chooses the offered name again, so that a rename before the untick is gone.
  if (value.toInt() == Qt::Checked) {
    selection_.select(file);
  } else {
    selection_.unselect(file.id);
  }
  return true;
}

Qt::ItemFlags ReceiveOptionsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled;
  if (index.column() == checkColumn) flags |= Qt::ItemIsUserCheckable;
  // The pencil of a skipped file is disabled, as there is no chosen name to edit. editName tests
  // the selection again, because it can also be called from code.
  if (index.column() == editColumn) {
    const FileDto& file = files_.at(static_cast<std::size_t>(index.row()));
    if (!selection_.state().contains(file.id)) flags &= ~Qt::ItemIsEnabled;
  }
  return flags;
}

// Creates the widgets once; rebuild fills in their texts and runs again on server and language
// changes. Locale and selection are used without a null test, so the caller must set both.
ReceiveOptionsPage::ReceiveOptionsPage(Dependencies dependencies, QString sessionId,
                                       QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), sessionId_(std::move(sessionId)) {
  setObjectName(QStringLiteral("receiveOptionsPage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Everything visible sits in this inner widget, so rebuild can blank the page by hiding it while
  // the page itself stays in its route.
  body_ = new QWidget;
  outer->addWidget(body_);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  bar_ = new PageBar(QString(), *dependencies_.locale);
  connect(bar_, &PageBar::backRequested, this, [this] {
    if (dependencies_.navigator) dependencies_.navigator->maybePop();
  });
  column->addWidget(bar_);

  auto* list = new QWidget;
  list->setMaximumWidth(600);
  auto* centred = new QHBoxLayout;
  centred->addWidget(list);
  column->addLayout(centred, 1);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(15, 10, 15, 10);

  auto* destinationRow = new QHBoxLayout;
  destinationTitle_ = new QLabel;
  QFont sectionFont = destinationTitle_->font();
  sectionFont.setPixelSize(18);
  sectionFont.setBold(true);
  destinationTitle_->setFont(sectionFont);
  destinationRow->addWidget(destinationTitle_);
  auto* edit = iconButton(QStringLiteral("receiveOptionsDestinationButton"), MaterialIcon::edit);
  destinationRow->addWidget(edit);
  destinationRow->addStretch(1);
  // Without a user-visible file system the files go to the app's own folder: nothing to pick.
  edit->setVisible(checkPlatformWithFileSystem());
  rows->addLayout(destinationRow);
  destination_ = new QLabel;
  destination_->setObjectName(QStringLiteral("receiveOptionsDestination"));
  destination_->setTextFormat(Qt::PlainText);
  destination_->setWordWrap(true);
  rows->addWidget(destination_);

  // Phones can put pictures and videos into their gallery instead of the folder.
  if (checkPlatformCanReceiveShareIntent()) {
    // Title, dropdown and note are created together or not at all. Elsewhere all three stay null,
    // and rebuild tests only gallery_ before it uses them.
    galleryTitle_ = new QLabel;
    galleryTitle_->setObjectName(QStringLiteral("receiveOptionsGalleryTitle"));
    galleryTitle_->setFont(sectionFont);
    rows->addWidget(galleryTitle_);
    const Translations t = dependencies_.locale->translations();
    // sessionIsMine goes first: it proves that the server, its state and the session exist before
    // they are dereferenced.
    const bool current = sessionIsMine() && dependencies_.server->state()->session->saveToGallery;
    // Each entry carries its bool as data, which is how rebuild finds the one to show. The order
    // off, on matters too, because rebuild relabels the entries by index 0 and 1.
    gallery_ =
        new CustomDropdownButton({{t.general().off(), false}, {t.general().on(), true}}, current,
                                 [this](const QVariant& value) {
                                   if (sessionIsMine())
                                     dependencies_.server->setSessionSaveToGallery(value.toBool());
                                 });
    gallery_->setObjectName(QStringLiteral("receiveOptionsGallery"));
    auto* galleryRow = new QHBoxLayout;
    galleryRow->addWidget(gallery_);
    galleryRow->addStretch(1);
    rows->addLayout(galleryRow);
    galleryNote_ = new QLabel;
    galleryNote_->setObjectName(QStringLiteral("receiveOptionsGalleryNote"));
    galleryNote_->setTextFormat(Qt::PlainText);
    galleryNote_->setWordWrap(true);
    QPalette grey = galleryNote_->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    galleryNote_->setPalette(grey);
    rows->addWidget(galleryNote_);
  }

  auto* filesRow = new QHBoxLayout;
  filesTitle_ = new QLabel;
  filesTitle_->setFont(sectionFont);
  filesRow->addWidget(filesTitle_);
  quickActions_ =
      iconButton(QStringLiteral("receiveOptionsQuickActionsButton"), MaterialIcon::lightbulb);
  undo_ = iconButton(QStringLiteral("receiveOptionsUndoButton"), MaterialIcon::undo);
  filesRow->addWidget(quickActions_);
  filesRow->addWidget(undo_);
  filesRow->addStretch(1);
  rows->addLayout(filesRow);

  // Read once, in the order of the session's map, and copied so that the rows do not point into a
  // session that may go. If the server holds no session of this id, the list stays empty and
  // rebuild hides the page.
  std::vector<FileDto> offered;
  if (dependencies_.server && dependencies_.server->state() &&
      dependencies_.server->state()->session &&
      dependencies_.server->state()->session->sessionId == sessionId_) {
    const auto& files = dependencies_.server->state()->session->files;
    offered.reserve(files.size());
    for (const auto& [id, file] : files) offered.push_back(file.file);
  }
  model_ = new ReceiveOptionsModel(std::move(offered), *dependencies_.selection,
                                   *dependencies_.locale, this);
  table_ = new QTableView;
  table_->setObjectName(QStringLiteral("receiveOptionsFiles"));
  table_->setModel(model_);
  table_->setShowGrid(false);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  // No inline editor opens; names are changed in the dialog. Ticks still work, because the view
  // offers events to the delegate's editorEvent before it looks at the triggers.
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->hide();
  // One fixed height for all rows spares the view from measuring each of them, which keeps a long
  // list cheap.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(ReceiveOptionsDelegate::kRowHeight);
  table_->setItemDelegate(new ReceiveOptionsDelegate(table_));
  // The rows lie on the page itself: no frame, no background of their own.
  table_->setFrameShape(QFrame::NoFrame);
  table_->viewport()->setAutoFillBackground(false);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  QHeaderView* columns = table_->horizontalHeader();
  // Lifts the style's minimum width, so that it cannot override the widths chosen below or stop
  // the name column from shrinking in a narrow window.
  columns->setMinimumSectionSize(0);
  columns->setSectionResizeMode(ReceiveOptionsModel::nameColumn, QHeaderView::Stretch);
  table_->setColumnHidden(ReceiveOptionsModel::statusColumn, true);
  // These two keep 48 pixels each and the name column stretches over the rest: a viewport of 400
  // pixels leaves it 400 - 96 = 304.
  for (const int column : {ReceiveOptionsModel::editColumn, ReceiveOptionsModel::checkColumn}) {
    columns->setSectionResizeMode(column, QHeaderView::Fixed);
    columns->resizeSection(column, 48);
  }
  rows->addWidget(table_, 1);

  connect(edit, &QToolButton::clicked, this, &ReceiveOptionsPage::chooseDestination);
  connect(quickActions_, &QToolButton::clicked, this, &ReceiveOptionsPage::openQuickActions);
  // Starts the selection over with all the offered files. This drops renames and also ticks
  // skipped files again.
  connect(undo_, &QToolButton::clicked, this, [this] {
    if (sessionIsMine()) dependencies_.selection->setFiles(model_->files());
  });
  connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
    if (index.column() == ReceiveOptionsModel::editColumn) editName(index.row());
  });
  // The watch covers later changes. The direct call fills the page the first time, and without a
  // server it is what hides the body.
  if (dependencies_.server) dependencies_.server->watch(this, [this](const auto&) { rebuild(); });
  rebuild();
}

std::unique_ptr<ScreenRoute> ReceiveOptionsPage::route(Dependencies dependencies,
                                                       const QString& sessionId) {
  return std::make_unique<ScreenRoute>(QStringLiteral("receiveOptions"), RouteKind::page,
                                       new ReceiveOptionsPage(std::move(dependencies), sessionId));
}

// A session with another id counts as none, so a page left open after its request ended cannot
// edit the next one. Callers rely on a true result before they dereference the server's state.
bool ReceiveOptionsPage::sessionIsMine() const {
  if (!dependencies_.server) return false;
  const std::optional<ServerState>& state = dependencies_.server->state();
  return state && state->session && state->session->sessionId == sessionId_;
}

// Only updates widgets that exist already, so it may run any number of times. It returns before
// touching the session when that is not this page's, and it never reloads the file list, which the
// model took at the start.
void ReceiveOptionsPage::rebuild() {
  const bool mine = sessionIsMine();
  body_->setVisible(mine);
  if (!mine) return;
  const Translations t = dependencies_.locale->translations();
  bar_->setTitle(t.receiveOptionsPage().title());
  destinationTitle_->setText(t.receiveOptionsPage().destination());
  const ReceiveSessionState& session = *dependencies_.server->state()->session;
  const QString folder = checkPlatformWithFileSystem() ? session.destinationDirectory
                                                       : t.receiveOptionsPage().appDirectory();
  if (destination_->text() != folder) destination_->setText(folder);
  if (gallery_) {
    galleryTitle_->setText(t.receiveOptionsPage().saveToGallery());
    gallery_->setItemText(0, t.general().off());
    gallery_->setItemText(1, t.general().on());
    // After the user's own choice comes back from the server, the dropdown already shows it and is
    // left alone. It moves only when the session's value differs from the shown one.
    const int shown = gallery_->findData(session.saveToGallery);
    if (shown >= 0 && gallery_->currentIndex() != shown) gallery_->setCurrentIndex(shown);
    galleryNote_->setText(t.receiveOptionsPage().saveToGalleryOff());
    // The note matters only for a session with directories while saving to the gallery is off.
    galleryNote_->setVisible(session.containsDirectories() && !session.saveToGallery);
  }
  filesTitle_->setText(t.general().files());
  quickActions_->setToolTip(t.dialogs().quickActions().title().toHtmlEscaped());
  undo_->setToolTip(t.receiveOptionsPage().undoChanges().toHtmlEscaped());
}

void ReceiveOptionsPage::chooseDestination() {
  if (!sessionIsMine() || !dependencies_.fileDialogs) return;
  plugins::FileDialogRequest request;
  request.kind = plugins::FileDialogRequest::Kind::openDirectory;
  request.initialDirectory = dependencies_.server->state()->session->destinationDirectory;
  // The answer arrives later, when the page may be deleted; the QPointer is null by then and must
  // be tested before anything else. A missing or empty answer leaves the destination as it was.
  QPointer<ReceiveOptionsPage> self(this);
  dependencies_.fileDialogs->open(window(), request, [self](std::optional<QStringList> paths) {
    // A folder chosen after the session went belongs to nothing.
    if (!self || !paths || paths->isEmpty() || !self->sessionIsMine()) return;
    self->dependencies_.server->setSessionDestinationDir(paths->first());
  });
}

// Public, so it checks the row itself instead of relying on the table. A skipped file opens no
// dialog.
void ReceiveOptionsPage::editName(int row) {
  if (!sessionIsMine() || !dependencies_.navigator || row < 0 || row >= model_->rowCount()) return;
  const FileDto file = model_->files().at(static_cast<std::size_t>(row));
  const QString* chosen = dependencies_.selection->state().find(file.id);
  if (!chosen) return;
  auto* dialog = new FileNameInputDialog(*dependencies_.locale, file.fileName, *chosen);
  // The dialog answers later, so the callback keeps the file's id. The pointer into the selection
  // is read only before the dialog opens, as the selection can change while it is up.
  QPointer<ReceiveOptionsPage> self(this);
  const QString fileId = file.id;
  connect(dialog, &FileNameInputDialog::answered, this, [self, fileId](const QString& name) {
    if (!self || !self->sessionIsMine()) return;
    try {
      self->dependencies_.selection->rename(fileId, name);
    } catch (const NotChosenError&) {
      // Unticked while the dialog was open: the name belongs to nothing.
    }
  });
  dependencies_.navigator->push(FileNameInputDialog::route(dialog), PageTransition::none);
}

// Nothing comes back from the dialog directly: it works on the same selection, and its renames
// reach the rows through the model's watch.
void ReceiveOptionsPage::openQuickActions() {
  if (!sessionIsMine() || !dependencies_.navigator) return;
  dependencies_.navigator->push(QuickActionsDialog::route(new QuickActionsDialog(
                                    *dependencies_.locale, *dependencies_.selection)),
                                PageTransition::none);
}

// A new language needs only the texts set again, which rebuild does. A new palette needs just the
// buttons handled here, since the model asks the palette for its icon colours at each read.
void ReceiveOptionsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) rebuild();
  if (event->type() == QEvent::PaletteChange) recolorButtonIcons(this);
}

}  // namespace bryndle
