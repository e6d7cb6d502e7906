/*
 * Draws the receive screen: a card with this device's name, address and port, above the list of
 * received files or a placeholder when there are none. Watched services call the refresh methods,
 * which read the service state afresh and write it into the labels or the list model, and the
 * delegate then paints each row from that model. A click on a row's info square goes from the
 * delegate to the tab, which pushes a dialog for that entry on the navigator, and the dialog's
 * open button leads to the launcher. The helpers at the top shorten file names and pick an icon
 * and colour by extension.
 */
#include "pages/receive_tab.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>

#include "common/util/peer_text.h"
#include "config/foundation/navigator.h"
#include "config/foundation/theme.h"
#include "gen/locale_settings.h"
#include "pages/page_images.h"
#include "plugins/url_launcher_plugin.h"
#include "provider/network/local_ip_service.h"
#include "provider/network/server_service.h"
#include "provider/receive_history_service.h"
#include "provider/settings_service.h"
#include "util/desktop_launcher.h"
#include "widget/controls.h"
#include "widget/file_size.h"
#include "widget/shown_text.h"
#include "widget/snackbar_host.h"

namespace bryndle {
namespace {

// Both limits count user-visible characters, not UTF-16 units. A name of up to 20 is shown whole;
// a longer one keeps the first 15 of the part before its last dot.
constexpr int kFullNameLength = 20;
constexpr int kBaseLength = 15;
// A dialog in the narrowest window (400 pixels) must still fit it.
constexpr int kFileOptionsMaxMinimumWidth = 352;
constexpr std::chrono::milliseconds kFileNotFoundSnackbarDuration{4000};

// The positions where each user-visible character starts, and the text's end.
std::vector<qsizetype> characterBoundaries(const QString& text) {
  // For "abc" the result is 0, 1, 2, 3, one more entry than there are characters; for an empty
  // text it is just 0. The callers rely on that extra entry.
  std::vector<qsizetype> boundaries;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // A text of n units has at most n + 1 boundaries, so the size check ends the loop even if the
  // finder never reports -1.
  for (qsizetype at = 0; at != -1 && boundaries.size() <= static_cast<std::size_t>(text.size());
       at = finder.toNextBoundary()) {
    boundaries.push_back(at);
  }
  return boundaries;
}

qsizetype characterCount(const QString& text) {
  // The last boundary is the text's end, not a character's start, hence the minus one. An empty
  // text counts 0.
  return static_cast<qsizetype>(characterBoundaries(text).size()) - 1;
}

QString firstCharacters(const QString& text, qsizetype count) {
  const std::vector<qsizetype> boundaries = characterBoundaries(text);
  // Too large a count returns the text unchanged and keeps the index below in range. The count
  // must not be negative.
  if (count >= static_cast<qsizetype>(boundaries.size())) return text;
  // Cutting at a boundary never splits a surrogate pair or parts a letter from its combining
  // accent.
  return text.left(boundaries[static_cast<std::size_t>(count)]);
}

QString extensionOf(const QString& fileName) {
  // Only what follows the last dot counts, in lower case: "Photo.JPG" gives "jpg" and "a.tar.gz"
  // gives "gz". A name with no dot, or with the dot at its end, gives an empty string.
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

// Opens through the URL plug-in where the runner gave one, else through the system.
class PluginOrSystemLauncher final : public DesktopLauncher {
 public:
  // The plug-in is borrowed and must outlive this object. Null is allowed and sends URLs to the
  // system launcher.
  explicit PluginOrSystemLauncher(plugins::UrlLauncherPlugin* urls) : urls_(urls) {}
  bool openUrl(const QUrl& url) override {
    return urls_ ? urls_->launch(url) : system_.openUrl(url);
  }
  // Programs are started through the system even where a URL plug-in is present.
  bool startDetached(const QString& program, const QStringList& arguments) override {
    return system_.startDetached(program, arguments);
  }

 private:
  plugins::UrlLauncherPlugin* urls_;
  SystemDesktopLauncher system_;
};

QLabel* plainLabel(const QString& objectName, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  // QLabel guesses the format by default, so a text that looks like HTML would be rendered as
  // markup without this.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

QString historyDisplayName(const QString& fileName) {
  if (characterCount(fileName) <= kFullNameLength) return fileName;
  // The base ends before the last dot and the extension keeps its dot, so joining them gives the
  // name back. A 26-letter alphabet plus ".pdf" has 30 characters and becomes "abcdefghijklmno" +
  // "..." + ".pdf".
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString base = dot < 0 ? fileName : fileName.left(dot);
  const QString extension = dot < 0 ? QString() : fileName.mid(dot);
  // Here the length comes from the extension, which is never cut, so the name stays whole. The
  // result therefore has no upper length, and the delegate still elides it to the row's width.
  if (characterCount(base) <= kBaseLength) return fileName;
  return firstCharacters(base, kBaseLength) + QStringLiteral("...") + extension;
}

HistoryFileLook historyFileLook(const QString& fileName) {
  // Built once, on the first call. Extensions must be written in lower case without a dot, because
  // extensionOf returns them that way and the comparison is exact.
  static const struct {
    std::initializer_list<const char*> extensions;
    HistoryFileLook look;
  } table[] = {
      {{"jpg", "jpeg", "png", "gif", "bmp", "webp"},
       {MaterialIcon::image, QColor(0x4c, 0xaf, 0x50)}},
      {{"mp4", "avi", "mov", "mkv"}, {MaterialIcon::videocam, QColor(0xf4, 0x43, 0x36)}},
      {{"mp3", "wav", "flac", "aac"}, {MaterialIcon::audiotrack, QColor(0xff, 0x98, 0x00)}},
      {{"pdf"}, {MaterialIcon::pictureAsPdf, QColor(0xb7, 0x1c, 0x1c)}},
      {{"doc", "docx", "txt", "rtf"}, {MaterialIcon::description, QColor(0x21, 0x96, 0xf3)}},
      {{"zip", "rar", "7z", "tar"}, {MaterialIcon::archive, QColor(0x9c, 0x27, 0xb0)}},
  };
  const QString extension = extensionOf(fileName);
  for (const auto& row : table) {
    for (const char* candidate : row.extensions) {
      if (extension == QLatin1String(candidate)) return row.look;
    }
  }
  // The grey generic look covers names without an extension and those not in the table: "a.tar.gz"
  // ends here, since only "gz" is looked up.
  return {MaterialIcon::insertDriveFile, QColor(0x9e, 0x9e, 0x9e)};
}

ReceiveHistoryModel::ReceiveHistoryModel(QObject* parent) : QAbstractListModel(parent) {}

void ReceiveHistoryModel::setEntries(std::vector<ReceiveHistoryEntry> entries) {
  // The whole list is replaced, so a reset tells the views to drop what they hold. The swap must
  // stay between the two calls, and indexes or row numbers taken before it may no longer fit.
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

int ReceiveHistoryModel::rowCount(const QModelIndex& parent) const {
  // A flat list: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant ReceiveHistoryModel::data(const QModelIndex& index, int role) const {
  // An invalid index or a row past the end gives an empty value, so entryAt is reached only with a
  // row that exists.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ReceiveHistoryEntry& entry = entryAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
      // Shortened without the hidden marks, so the extension shown is the real one.
      return isolatedPeerText(historyDisplayName(withoutHiddenMarks(entry.fileName)));
    case Qt::ToolTipRole:
      // The tooltip starts from the unshortened name, since the row may show only part of it.
      return literalToolTip(entry.fileName);
    case sizeTextRole:
      return asReadableFileSize(entry.fileSize);
    default:
      return {};
  }
}

QRect ReceiveHistoryDelegate::infoButtonRect(const QRect& row) {
  // A 40 by 40 square, centred vertically. In a row 400 wide, starting at 0, it covers x 355 to
  // 394 and leaves 5 pixels at the right. Painting and hit testing both call this and must pass
  // the same inset row, or clicks would miss the icon drawn.
  return QRect(row.right() - 44, row.center().y() - 20, 40, 40);
}

QSize ReceiveHistoryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // No width of its own: the list gives each row its viewport's width and the row is drawn to
  // it. A width read off option.rect is the last layout's, which made the list scroll sideways
  // once its vertical scroll bar took room.
  return QSize(0, kRowHeight);
}

void ReceiveHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The item is 4 pixels taller than the drawn card at the top and at the bottom, which makes the
  // gap between cards. editorEvent repeats this inset.
  const QRect row = option.rect.adjusted(0, 4, 0, -4);
  const auto scheme = appColorScheme();
  QPainterPath background;
  background.addRoundedRect(row, 12, 12);
  painter->fillPath(background, scheme.surfaceVariant);

  const QString name = index.data(Qt::DisplayRole).toString();
  const auto* model = qobject_cast<const ReceiveHistoryModel*>(index.model());
  // The icon is chosen from the entry's own file name, because the display text has been shortened
  // and reworked for showing. With any other model type, the display text has to do.
  const QString fullName = model ? model->entryAt(index.row()).fileName : name;
  const HistoryFileLook look = historyFileLook(fullName);
  // The coloured square is 48 wide; the 12-pixel inset below leaves 24, the size the icon is
  // requested in, so it is not stretched.
  const QRect square(row.left() + 12, row.center().y() - 24, 48, 48);
  QPainterPath squarePath;
  squarePath.addRoundedRect(square, 8, 8);
  painter->fillPath(squarePath, look.color);
  painter->drawPixmap(
      square.adjusted(12, 12, -12, -12),
      materialIconPixmap(look.icon, 24, Qt::white, painter->device()->devicePixelRatioF()));

  const QRect info = infoButtonRect(row);
  // The text starts 12 pixels after the square and ends 8 before the info button. In a row 400
  // wide the square ends at 59 and the button starts at 355, so the text is 355 - 59 - 20 = 276
  // wide, from 71 to 346.
  const QRect text(square.right() + 12, row.top() + 10, info.left() - square.right() - 20,
                   row.height() - 20);
  QFont nameFont = option.font;
  nameFont.setWeight(QFont::Medium);
  painter->setFont(nameFont);
  painter->setPen(option.palette.color(QPalette::WindowText));
  const QFontMetrics metrics(nameFont);
  // Drawn as plain text: a file name from a peer is never markup.
  painter->drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    elidedShownText(metrics, name, Qt::ElideRight, text.width()));
  painter->setFont(option.font);
  painter->setPen(option.palette.color(QPalette::PlaceholderText));
  painter->drawText(QRect(text.left(), text.center().y(), text.width(), text.height() / 2),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(ReceiveHistoryModel::sizeTextRole).toString());
  painter->drawPixmap(
      info.adjusted(8, 8, -8, -8),
      materialIconPixmap(MaterialIcon::info, 24, option.palette.color(QPalette::WindowText),
                         painter->device()->devicePixelRatioF()));
  painter->restore();
}

bool ReceiveHistoryDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                         const QStyleOptionViewItem& option,
                                         const QModelIndex& index) {
  // The click counts on release. Returning false leaves the event to the view's own handling; true
  // below marks it as used.
  if (event->type() != QEvent::MouseButtonRelease) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  // The inset must match the one in paint. The mouse position and option.rect are both in viewport
  // coordinates, so they compare directly.
  if (!infoButtonRect(option.rect.adjusted(0, 4, 0, -4)).contains(mouse->position().toPoint()))
    return false;
  Q_EMIT infoPressed(index.row());
  return true;
}

FileOptionsDialog::FileOptionsDialog(const LocaleSettings& texts, ReceiveHistoryEntry entry,
                                     QWidget* parent)
    : AlertDialog(texts.translations().receiveTab().fileOptions(), parent) {
  setObjectName(QStringLiteral("fileOptionsDialog"));
  const Translations t = texts.translations();
  const std::pair<const char*, QString> lines[] = {
      {"fileOptionsName", t.receiveTab().fileName(displayPeerText(entry.fileName))},
      {"fileOptionsSize", t.receiveTab().size(asReadableFileSize(entry.fileSize))},
      {"fileOptionsReceived", t.receiveTab().received(entry.timestampString())},
  };
  // Collects the width of the widest one-line text, size or time; the name is left out because it
  // may wrap.
  int widestShortLine = 0;
  for (const auto& [name, text] : lines) {
    QLabel* label = addText(text);
    label->setObjectName(QString::fromLatin1(name));
    // Only the name can be long; the size and the time stay on one line each.
    const bool isName = label->objectName() == QLatin1String("fileOptionsName");
    label->setWordWrap(isName);
    if (!isName) widestShortLine = std::max(widestShortLine, label->sizeHint().width());
  }
  // As wide as the one-line texts need, so that a word-wrapped name does not squeeze the
  // dialog to the narrow width a wrapping label asks for; never wider than a narrow window.
  const QMargins margins = layout()->contentsMargins();
  // A needed width of 248 is used as it is and one of 400 becomes 352, while a larger minimum
  // already set is kept. std::clamp requires that existing minimum to be no greater than the upper
  // limit.
  setMinimumWidth(std::clamp(widestShortLine + margins.left() + margins.right(), minimumWidth(),
                             kFileOptionsMaxMinimumWidth));
  Button* close = addAction(t.general().close(), QStringLiteral("fileOptionsClose"));
  Button* open =
      addAction(t.receiveTab().openFile(), QStringLiteral("fileOptionsOpen"), ButtonKind::filled);
  // The dialog only reports the press. Closing it and opening the file are left to whoever
  // connects, here ReceiveTab::showFileOptions.
  connect(close, &QPushButton::clicked, this, &FileOptionsDialog::closePressed);
  connect(open, &QPushButton::clicked, this, &FileOptionsDialog::openPressed);
}

ReceiveTab::ReceiveTab(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
  setObjectName(QStringLiteral("receiveTab"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 8, 16, 8);
  layout->setSpacing(8);

  QFont titleFont = font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
  titleFont.setWeight(QFont::DemiBold);
  deviceTitle_ = plainLabel(QStringLiteral("deviceInfoTitle"), this);
  deviceTitle_->setFont(titleFont);
  layout->addWidget(deviceTitle_);

  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("deviceInfoCard"));
  card->setAttribute(Qt::WA_StyledBackground);
  // The rules find their widgets by object name and by the "role" property, so renaming one of
  // them silently drops its colours.
  card->setStyleSheet(QStringLiteral(
      "#deviceInfoCard { border-radius: 16px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
      "stop:0 #1e63d6, stop:1 #4f94f0); } #deviceInfoCard QLabel#helpLine { color: white; }"
      "#deviceInfoBox { border-radius: 12px; background: rgba(255, 255, 255, 235); }"
      "#deviceInfoBox QLabel { color: #1c1c1c; } #deviceInfoBox QLabel[role=\"key\"] { color: "
      "#6b6b6b; }"));
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(16, 14, 16, 16);
  cardLayout->setSpacing(6);
  // The four help lines share one object name because the style sheet colours them all through it.
  howTo_ = plainLabel(QStringLiteral("helpLine"), card);
  QFont bold = howTo_->font();
  bold.setWeight(QFont::DemiBold);
  howTo_->setFont(bold);
  option1_ = plainLabel(QStringLiteral("helpLine"), card);
  option2_ = plainLabel(QStringLiteral("helpLine"), card);
  important_ = plainLabel(QStringLiteral("helpLine"), card);
  for (QLabel* line : {howTo_, option1_, option2_, important_}) {
    line->setWordWrap(true);
    cardLayout->addWidget(line);
  }
  auto* box = new QWidget(card);
  box->setObjectName(QStringLiteral("deviceInfoBox"));
  box->setAttribute(Qt::WA_StyledBackground);
  auto* boxLayout = new QHBoxLayout(box);
  boxLayout->setContentsMargins(14, 10, 14, 10);
  const bool phone = checkPlatform({TargetPlatform::Android, TargetPlatform::IOS});
  deviceIcon_ = new IconLabel(phone ? MaterialIcon::smartphone : MaterialIcon::computer, 40, box);
  deviceIcon_->setObjectName(QStringLiteral("deviceInfoIcon"));
  deviceIcon_->setColor(QColor(0x1e, 0x63, 0xd6));
  boxLayout->addWidget(deviceIcon_);
  auto* rows = new QGridLayout();
  rows->setColumnStretch(1, 1);
  // Fills the key and value members through references. A value label that already exists is kept,
  // which is how the name row gets its eliding label; the other two must be null on entry to be
  // created here.
  auto addRow = [&](int at, const char* keyName, const char* valueName, QLabel*& key,
                    QLabel*& value) {
    key = plainLabel(QString::fromLatin1(keyName), box);
    // Set while the row is being built, before the widget is shown: a style rule on a property is
    // not re-evaluated by itself when the property changes later.
    key->setProperty("role", QStringLiteral("key"));
    if (!value) value = plainLabel(QString::fromLatin1(valueName), box);
    value->setObjectName(QString::fromLatin1(valueName));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->addWidget(key, at, 0);
    rows->addWidget(value, at, 1);
  };
  // An alias of any length keeps its row one line high: cut with "…", whole in the tooltip.
  nameValue_ = new ElidedLabel(box);
  addRow(0, "deviceNameLabel", "deviceNameValue", nameLabel_, nameValue_);
  addRow(1, "ipLabel", "ipValue", ipLabel_, ipValue_);
  addRow(2, "portLabel", "portValue", portLabel_, portValue_);
  boxLayout->addLayout(rows, 1);
  cardLayout->addSpacing(6);
  cardLayout->addWidget(box);
  layout->addWidget(card);

  layout->addSpacing(8);
  historyTitle_ = plainLabel(QStringLiteral("receiveHistoryTitle"), this);
  historyTitle_->setFont(titleFont);
  layout->addWidget(historyTitle_);

  // setModel and setItemDelegate do not take ownership, so the model belongs to the tab and the
  // delegate to the list through their parents.
  model_ = new ReceiveHistoryModel(this);
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("historyList"));
  list_->setModel(model_);
  auto* delegate = new ReceiveHistoryDelegate(list_);
  list_->setItemDelegate(delegate);
  // Lets the view measure one row for all of them. This holds only while sizeHint returns the same
  // height for every entry.
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setMouseTracking(true);
  // An unfilled viewport lets the picture painted by paintEvent show between the rows.
  list_->viewport()->setAutoFillBackground(false);
  connect(delegate, &ReceiveHistoryDelegate::infoPressed, this, &ReceiveTab::showFileOptions);
  layout->addWidget(list_, 1);

  empty_ = new QWidget(this);
  empty_->setObjectName(QStringLiteral("historyEmpty"));
  auto* emptyLayout = new QVBoxLayout(empty_);
  emptyLayout->addStretch();
  auto* emptyIcon = new IconLabel(MaterialIcon::history, 64, empty_);
  emptyLayout->addWidget(emptyIcon, 0, Qt::AlignHCenter);
  emptyText_ = plainLabel(QStringLiteral("historyEmptyText"), empty_);
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyLayout->addWidget(emptyText_);
  emptyLayout->addStretch();
  // The list and this placeholder have the same stretch, and refreshHistory shows just one of
  // them, so each takes the full space under the title.
  layout->addWidget(empty_, 1);

  // The refreshes write to the labels, the model and both history widgets without null checks, so
  // they run only after all of these are built.
  refreshTexts();
  refreshDeviceCard();
  refreshHistory();
  // Each service is optional, and a missing one is simply not watched. The three card sources
  // share one refresh that reads all of them again, so the order in which they report does not
  // matter.
  if (dependencies_.settings)
    dependencies_.settings->watch(this, [this](const SettingsState&) { refreshDeviceCard(); });
  if (dependencies_.server)
    dependencies_.server->watch(this,
                                [this](const std::optional<ServerState>&) { refreshDeviceCard(); });
  if (dependencies_.localIp)
    dependencies_.localIp->watch(this, [this](const NetworkState&) { refreshDeviceCard(); });
  if (dependencies_.receiveHistory) {
    dependencies_.receiveHistory->watch(this, [this](const ReceiveHistory&) { refreshHistory(); });
  }
}

void ReceiveTab::refreshTexts() {
  // The locale is used without a null check here and elsewhere in the tab, so it must be supplied.
  const Translations t = dependencies_.locale->translations();
  deviceTitle_->setText(t.receiveTab().deviceInformation());
  historyTitle_->setText(t.receiveTab().receiveHistory());
  howTo_->setText(t.receiveTab().howToConnect());
  option1_->setText(t.receiveTab().optionSameNetwork());
  option2_->setText(t.receiveTab().optionHotspot());
  important_->setText(t.receiveTab().importantSubnet());
  nameLabel_->setText(t.receiveTab().deviceName());
  ipLabel_->setText(t.receiveTab().ip());
  portLabel_->setText(t.receiveTab().port());
  emptyText_->setText(t.receiveTab().noHistory());
  // The address field may hold the translated "offline" text, so the card has to follow a language
  // change too.
  refreshDeviceCard();
}

void ReceiveTab::refreshDeviceCard() {
  const std::optional<ServerState> server =
      dependencies_.server ? dependencies_.server->state() : std::nullopt;
  // A running server's alias wins over the one in the settings; without either service state the
  // name is empty.
  const QString alias =
      server ? server->alias
             : (dependencies_.settings ? dependencies_.settings->state().alias : QString());
  // The cast is valid only because the constructor creates nameValue_ as an ElidedLabel before
  // addRow sees it.
  static_cast<ElidedLabel*>(nameValue_)->setFullText(alias);
  const std::vector<QString> addresses =
      dependencies_.localIp ? dependencies_.localIp->state().localIps : std::vector<QString>{};
  // Only the first address is shown, even when there are several. With no address, or no address
  // service, the translated "offline" text stands there.
  ipValue_->setText(addresses.empty() ? dependencies_.locale->translations().general().offline()
                                      : addresses.front());
  // Without a server state there is no port to show, so a dash takes its place.
  portValue_->setText(server ? QString::number(server->port) : QStringLiteral("-"));
}

void ReceiveTab::refreshHistory() {
  model_->setEntries(dependencies_.receiveHistory ? dependencies_.receiveHistory->state()
                                                  : ReceiveHistory{});
  // Read after setEntries, so that it reflects the new entries. A missing history service counts
  // as an empty history.
  const bool empty = model_->rowCount() == 0;
  list_->setVisible(!empty);
  empty_->setVisible(empty);
}

void ReceiveTab::showFileOptions(int row) {
  // The row number comes from a click and is checked against the current model. Without a
  // navigator there is nowhere to show the dialog, so the click does nothing.
  if (row < 0 || row >= model_->rowCount() || !dependencies_.navigator) return;
  // A copy, not a reference: a history change while the dialog is open replaces the model's
  // entries, and the open button must still act on the file the dialog names.
  const ReceiveHistoryEntry entry = model_->entryAt(row);
  auto* dialog = new FileOptionsDialog(*dependencies_.locale, entry);
  auto route =
      std::make_unique<ScreenRoute>(QStringLiteral("fileOptions"), RouteKind::dialog, dialog);
  // Taken before the route is moved into push, which leaves the local pointer empty. It turns null
  // when the route is destroyed, so a late or second press pops nothing.
  QPointer<ScreenRoute> routePointer(route.get());
  connect(dialog, &FileOptionsDialog::closePressed, this, [this, routePointer] {
    if (routePointer) dependencies_.navigator->pop(routePointer);
  });
  connect(dialog, &FileOptionsDialog::openPressed, this, [this, routePointer, entry] {
    // The dialog is taken off first, then the file is opened, so a "not found" message is raised
    // on the tab after the pop was requested.
    if (routePointer) dependencies_.navigator->pop(routePointer);
    openEntry(entry);
  });
  dependencies_.navigator->push(std::move(route), PageTransition::fade);
}

void ReceiveTab::openEntry(const ReceiveHistoryEntry& entry) {
  const Translations t = dependencies_.locale->translations();
  // Covers an entry with no path, one with an empty path and a file since moved or deleted. The
  // order matters: the path is dereferenced only after it is known to be there.
  if (!entry.path || entry.path->isEmpty() || !QFileInfo::exists(*entry.path)) {
    showSnackBar(this, t.receiveTab().fileNotFound(), kFileNotFoundSnackbarDuration);
    return;
  }
  PluginOrSystemLauncher launcher(dependencies_.urlLauncher);
  // The callback holds the tab weakly and does nothing once the tab is gone or when no
  // showCannotOpen handler was given.
  QPointer<ReceiveTab> self(this);
  openFile(launcher, entry.fileType, *entry.path, [self](const QString& path) {
    if (self && self->dependencies_.showCannotOpen) self->dependencies_.showCannotOpen(path);
  });
}

void ReceiveTab::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  // The picture is rendered again only when the tab's size or the screen's pixel ratio has
  // changed; other repaints reuse the pixmap.
  if (background_.isNull() || background_.deviceIndependentSize().toSize() != size() ||
      background_.devicePixelRatio() != ratio) {
    // Allocated in device pixels and then given the ratio, so the painter below works in the
    // widget's own coordinates and the picture stays sharp on dense screens.
    background_ = QPixmap(size() * ratio);
    background_.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content. Clearing it also means that a picture that fails to load
    // leaves a transparent background.
    background_.fill(Qt::transparent);
    QSvgRenderer picture(QStringLiteral(":/img/bg_full_screen.svg"));
    // Covers the whole screen, centred: scaled to the larger of the two ratios, the rest cut.
    const QSizeF natural = picture.defaultSize();
    if (picture.isValid() && !natural.isEmpty()) {
      // For a tab of 400 by 800 and a picture of 200 by 200 the ratios are 2 and 4. The larger
      // gives 800 by 800, drawn from x = -200, so 200 pixels are cut at each side and the height
      // fits exactly.
      const qreal scale = std::max(width() / natural.width(), height() / natural.height());
      const QSizeF shown = natural * scale;
      // This painter ends with its block, before the pixmap is drawn on the widget; a pixmap
      // should not be drawn while a painter is still active on it.
      QPainter painter(&background_);
      picture.render(
          &painter,
          QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown));
    }
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, background_);
}

void ReceiveTab::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Qt sends this event when the application's translators change. The labels hold finished
  // strings, so they must be set again.
  if (event->type() == QEvent::LanguageChange) refreshTexts();
}

}  // namespace bryndle
