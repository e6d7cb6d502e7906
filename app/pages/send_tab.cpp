/*
 * Builds the two-step send screen and starts the transfers. The selected items live in the
 * selection service and the chosen devices in the device model; the screen re-reads both to switch
 * the items box and to enable the send button. press() copies the items, resolves the choices to
 * devices and hands both to runPress(), which serves the devices one after another and reports
 * back through endPress(). Between the two, pressRunning_ turns further presses away. The height
 * of the items box follows the room in the window through an event filter.
 */
#include "pages/send_tab.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "config/foundation/color_scheme.h"
#include "config/foundation/navigator.h"
#include "config/foundation/theme.h"
#include "dialogs/favorite_dialogs.h"
#include "dialogs/notice_dialogs.h"
#include "gen/locale_settings.h"
#include "model/favorite_device.h"
#include "pages/page_images.h"
#include "pages/pickers.h"
#include "pages/selected_files_page.h"
#include "pages/selected_items.h"
#include "plugins/desktop_plugins.h"
#include "provider/animation_switch.h"
#include "provider/favorites_service.h"
#include "provider/nearby_device_list_model.h"
#include "provider/network/local_ip_service.h"
#include "provider/network/send_notifier.h"
#include "provider/selected_sending_files_notifier.h"
#include "provider/settings_service.h"
#include "util/platform.h"
#include "widget/buttons.h"
#include "widget/controls.h"
#include "widget/device_list_view.h"
#include "widget/device_tiles.h"
#include "widget/file_size.h"
#include "widget/icons.h"
#include "widget/scroll_chaining.h"
#include "widget/window_drag_strip.h"

namespace bryndle {
namespace {

// The items box: 280 pixels high where the window has room, and down to a header and about
// one and a half rows where it has not.
constexpr int kSendItemsAreaHeight = 280;
constexpr int kSendItemsAreaFloor = 150;
// What the page keeps in view of the device list below the box: a whole row and the top of
// the next, so that more rows are seen to follow.
constexpr int kSendDevicesPeek = 110;

}  // namespace

// Opens the edit dialog for a device that is no favourite, and removes one that is, once the
// question is answered with yes. The parameters are taken by value because the coroutine can
// outlive the call that started it; references could dangle after the first wait. Without a
// favourites service the device counts as no favourite, so the edit dialog opens.
QCoro::Task<> favoriteCallback(FavoriteDialogDependencies dependencies, Device device) {
  const std::optional<FavoriteDevice> favorite =
      dependencies.favorites ? findDevice(dependencies.favorites->state(), device) : std::nullopt;
  if (!favorite) {
    auto edited = openFavoriteEditDialog(dependencies, std::nullopt, std::move(device));
    co_await std::move(edited);
    co_return;
  }
  auto asked = askFavoriteDelete(dependencies.dialogs, *favorite);
  const std::optional<bool> remove = co_await std::move(asked);
  if (!remove || !*remove || !dependencies.favorites) co_return;
  try {
    auto removed = dependencies.favorites->dispatchAsync(RemoveFavoriteAction{device.fingerprint});
    co_await std::move(removed);
  } catch (const std::exception& error) {
    // A write that failed kept the favourite as it was.
    Logger(logger_names::send)
        .warning(QStringLiteral("Could not delete the favorite"), QString::fromUtf8(error.what()));
  }
}

// scanButton_ and devicesModel_ are built from dependencies_, so it must be declared ahead of them
// in the class. The labels and buttons made here without a parent get one from the layouts they
// are put in.
SendTab::SendTab(Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      stepFiles_(new QLabel),
      stepRecipients_(new QLabel),
      itemsArea_(new QStackedWidget),
      noFilesText_(new QLabel),
      filesCount_(new QLabel),
      filesSize_(new QLabel),
      editButton_(new Button(ButtonKind::text)),
      clearButton_(new QToolButton),
      itemsView_(new QListView),
      scanButton_(new ScanButton(dependencies_.scan)),
      devicesLayout_(new QVBoxLayout),
      devicesModel_(
          new NearbyDeviceListModel(dependencies_.nearbyDevices, dependencies_.favorites, this)),
      devicesView_(new DeviceListView),
      sendButton_(new QPushButton) {
  setObjectName(QStringLiteral("sendTab"));
  // A lambda coroutine reads its captures from the closure object, not from its own frame, so the
  // closure has to live until the task ends. runPress() takes the callback by value and thereby
  // keeps it alive across the waits, even when the screen is gone.
  deviceCallback_ = [send = dependencies_.send](std::vector<CrossFile> items,
                                                Device device) -> QCoro::Task<> {
    if (!send) co_return;
    auto transfer = send->startSession(false, std::move(items), std::move(device));
    co_await std::move(transfer);
  };

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* scroll = new QScrollArea;
  // Set before the filter is installed, because eventFilter() dereferences scroll_ on the first
  // event it sees.
  scroll_ = scroll;
  scroll->setObjectName(QStringLiteral("sendTabScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The box gives way in low windows: it follows the room the page has.
  scroll->viewport()->installEventFilter(this);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("sendTabBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(12);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  // Step 1: pickers and the items.
  QFont stepFont = stepFiles_->font();
  stepFont.setPointSizeF(stepFont.pointSizeF() * 1.25);
  stepFont.setBold(true);
  stepFiles_->setObjectName(QStringLiteral("stepSelectFiles"));
  stepFiles_->setFont(stepFont);
  column->addWidget(stepFiles_);
  auto* pickerRow = new QHBoxLayout;
  pickerRow->setSpacing(10);
  for (FilePickerOption option : filePickerOptionsForPlatform()) {
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("picker-") + filePickerName(option));
    button->setProperty("pickerOption", static_cast<int>(option));
    button->setMinimumHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(button, &QPushButton::clicked, this, [this, option, button] {
      static_cast<void>(pickFile(dependencies_.pickers, PickFileAction{option, button}));
    });
    pickers_.push_back(button);
    pickerRow->addWidget(button, 1);
  }
  column->addLayout(pickerRow);

  itemsArea_->setObjectName(QStringLiteral("itemsArea"));
  // fitItemsArea() reads this height back as maximumHeight(), so the box must keep a fixed height.
  itemsArea_->setFixedHeight(kSendItemsAreaHeight);
  itemsArea_->setAttribute(Qt::WA_StyledBackground);
  auto* empty = new QWidget;
  auto* emptyLayout = new QVBoxLayout(empty);
  emptyLayout->addStretch(1);
  auto* folder = new QLabel;
  folder->setObjectName(QStringLiteral("noFilesImage"));
  folder->setAlignment(Qt::AlignCenter);
  folder->setPixmap(pageImage(QStringLiteral("folder"), QSize(96, 96)));
  emptyLayout->addWidget(folder);
  noFilesText_->setObjectName(QStringLiteral("noFilesSelected"));
  noFilesText_->setAlignment(Qt::AlignCenter);
  emptyLayout->addWidget(noFilesText_);
  emptyLayout->addStretch(1);
  // The order of the two pages matters: refreshItems() picks index 0 for the empty page and 1 for
  // the list.
  itemsArea_->addWidget(empty);

  auto* filled = new QWidget;
  auto* filledLayout = new QVBoxLayout(filled);
  filledLayout->setContentsMargins(12, 10, 12, 6);
  auto* header = new QHBoxLayout;
  auto* counts = new QVBoxLayout;
  counts->setSpacing(2);
  filesCount_->setObjectName(QStringLiteral("selectionFiles"));
  filesSize_->setObjectName(QStringLiteral("selectionSize"));
  QFont countFont = filesCount_->font();
  countFont.setBold(true);
  filesCount_->setFont(countFont);
  counts->addWidget(filesCount_);
  counts->addWidget(filesSize_);
  header->addLayout(counts, 1);
  editButton_->setObjectName(QStringLiteral("editSelectionButton"));
  connect(editButton_, &QPushButton::clicked, this, [this] {
    dependencies_.navigator->push(
        std::make_unique<ScreenRoute>(QStringLiteral("selectedFiles"), RouteKind::page,
                                      new SelectedFilesPage(dependencies_.selectedFiles)),
        PageTransition::slideFromRight);
  });
  header->addWidget(editButton_);
  clearButton_->setObjectName(QStringLiteral("clearSelectionButton"));
  clearButton_->setAutoRaise(true);
  clearButton_->setCursor(Qt::PointingHandCursor);
  connect(clearButton_, &QToolButton::clicked, this, [this] {
    if (dependencies_.selectedSendingFiles)
      dependencies_.selectedSendingFiles->dispatch(ClearSelectionAction{});
  });
  header->addWidget(clearButton_);
  filledLayout->addLayout(header);
  itemsView_->setObjectName(QStringLiteral("selectedItemsList"));
  itemsView_->setFrameShape(QFrame::NoFrame);
  itemsView_->setSelectionMode(QAbstractItemView::NoSelection);
  itemsView_->setFocusPolicy(Qt::NoFocus);
  // Holds because the delegate gives the same 64 pixels for each row; the view can then measure
  // one row and not thousands.
  itemsView_->setUniformItemSizes(true);
  itemsView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  itemsView_->viewport()->setAutoFillBackground(false);
  itemsView_->setItemDelegate(new SelectedItemDelegate(itemsView_));
  // Once the items are scrolled to their end, the wheel moves the page on.
  ScrollChaining::install(itemsView_, scroll);
  if (dependencies_.selectedSendingFiles) {
    itemsModel_ =
        new SelectedItemsModel(*dependencies_.selectedSendingFiles, dependencies_.locale, this);
    itemsView_->setModel(itemsModel_);
    // The model connected itself in its constructor, ahead of this, and slots run in the order of
    // connection: the rows are renewed before the box and the button are refreshed.
    connect(dependencies_.selectedSendingFiles.get(), &ServiceBase::changed, this, [this] {
      refreshItems();
      refreshSendButton();
    });
  }
  filledLayout->addWidget(itemsView_, 1);
  itemsArea_->addWidget(filled);
  column->addWidget(itemsArea_);

  // Step 2: the devices.
  auto* recipientsRow = new QHBoxLayout;
  stepRecipients_->setObjectName(QStringLiteral("stepSelectRecipients"));
  stepRecipients_->setFont(stepFont);
  recipientsRow->addWidget(stepRecipients_, 1);
  recipientsRow->addWidget(scanButton_);
  column->addSpacing(8);
  column->addLayout(recipientsRow);
  devicesLayout_->setSpacing(10);
  column->addLayout(devicesLayout_);
  column->addStretch(1);
  // The list lays its cards out with room for their shadows around them: it reaches that far
  // into the page's margins, so that the cards line up with the rest of the page.
  devicesView_->setModel(devicesModel_);
  devicesView_->addTo(devicesLayout_);
  connect(devicesView_, &DeviceListView::toggled, this, &SendTab::toggle);
  // These two signals have the same type and can share a loop; modelReset has another and is
  // connected on its own. A change within a row needs no call, as just the presence of rows
  // matters to the slot.
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(devicesModel_, signal, this, &SendTab::refreshDeviceRows);
  connect(devicesModel_, &QAbstractItemModel::modelReset, this, &SendTab::refreshDeviceRows);
  if (dependencies_.nearbyDevices) {
    // Without the service or the animation switch no placeholder is made, and an empty device list
    // shows nothing in its place.
    if (dependencies_.animations) {
      auto* placeholder = new DevicePlaceholderListTile(
          *dependencies_.nearbyDevices, *dependencies_.animations, dependencies_.locale);
      placeholder->setObjectName(QStringLiteral("devicePlaceholder"));
      auto* faded = new QGraphicsOpacityEffect(placeholder);
      faded->setOpacity(0.3);
      placeholder->setGraphicsEffect(faded);
      placeholder_ = placeholder;
      devicesLayout_->insertWidget(0, placeholder_);
    }
  }

  // The send button stays below the scrolling part.
  auto* footer = new QWidget;
  footer->setObjectName(QStringLiteral("sendFooter"));
  auto* footerLayout = new QHBoxLayout(footer);
  footerLayout->setContentsMargins(20, 8, 20, 16);
  sendButton_->setObjectName(QStringLiteral("sendButton"));
  sendButton_->setFixedHeight(52);
  sendButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  sendButton_->setCursor(Qt::PointingHandCursor);
  connect(sendButton_, &QPushButton::clicked, this, &SendTab::press);
  footerLayout->addWidget(sendButton_);
  outer->addWidget(footer);

  // macOS draws no title bar over the content: the top of the screen drags the window.
  if (checkPlatform({TargetPlatform::MacOS}))
    WindowDragStrip::overTopOf(this, 50, dependencies_.plugins.windowFrame);

  retranslate();
  refreshItems();
  refreshDeviceRows();
  refreshSendButton();
  // Rows added to or taken from the page change the room left for the box.
  body->installEventFilter(this);
}

SendTab::~SendTab() = default;

// Reacts to a new viewport size and to a layout request of the scrolled body, which comes when
// rows or the placeholder appear or go. The event is passed on in either case.
bool SendTab::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == scroll_->viewport() && event->type() == QEvent::Resize) ||
      (watched == scroll_->widget() && event->type() == QEvent::LayoutRequest))
    fitItemsArea();
  return QWidget::eventFilter(watched, event);
}

void SendTab::fitItemsArea() {
  // A desktop window can be lower than the page: the box then shrinks so that the title of
  // step 2 and the first devices are in view without scrolling, but never below a header and
  // a row and a half; from there on the page scrolls.
  if (!scroll_->widget()) return;
  const QLayout* column = scroll_->widget()->layout();
  const int devices = devicesLayout_->isEmpty() ? 0 : devicesLayout_->sizeHint().height();
  // The column's hint contains the box at its present fixed height, so that height and the devices
  // are taken off. With a hint of 700, a box of 280 and devices of 200, others is 220.
  const int others = column->sizeHint().height() - itemsArea_->maximumHeight() - devices;
  // With those numbers a viewport of 500 gives 500 - 220 - 110 = 170, and the box becomes 170
  // high; a viewport of 400 gives 70, raised to 150; one of 700 gives 370, cut to 280.
  const int room = scroll_->viewport()->height() - others - std::min(devices, kSendDevicesPeek);
  const int height = std::clamp(room, kSendItemsAreaFloor, kSendItemsAreaHeight);
  // A new height brings another layout request and so another call. others does not depend on the
  // box, so that call finds the height already right and the chain ends.
  if (height != itemsArea_->maximumHeight()) itemsArea_->setFixedHeight(height);
}

const QSet<QString>& SendTab::chosen() const { return devicesModel_->chosen(); }

void SendTab::retranslate() {
  const Translations t = dependencies_.locale.translations();
  stepFiles_->setText(t.sendTab().stepSelectFiles());
  stepRecipients_->setText(t.sendTab().stepSelectRecipients());
  noFilesText_->setText(t.sendTab().noFilesSelected());
  editButton_->setText(t.general().edit());
  clearButton_->setToolTip(t.general().cancel());
  scanButton_->setToolTip(t.sendTab().scan());
  sendButton_->setText(t.sendTab().send());
  const ColorScheme& scheme = appColorScheme();
  for (QPushButton* button : pickers_) {
    const auto option = static_cast<FilePickerOption>(button->property("pickerOption").toInt());
    button->setText(filePickerLabel(t, option));
    button->setIcon(materialIcon(filePickerIcon(option), scheme.onPrimaryContainer, 20));
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %2; border: none;"
                       " border-radius: 12px; padding: 8px; }")
            .arg(scheme.primaryContainer.name(), scheme.onPrimaryContainer.name()));
  }
  clearButton_->setIcon(materialIcon(MaterialIcon::close, scheme.error, 22));
  // The id selector keeps the rule on the box itself; without a selector the labels, buttons and
  // list inside would take the background too.
  itemsArea_->setStyleSheet(
      QStringLiteral("#itemsArea { background-color: %1; border-radius: 16px; }")
          .arg(mixColors(palette().color(QPalette::Base), scheme.primary, 0.05).name()));
  refreshItems();
  refreshSendButton();
}

void SendTab::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
    retranslate();
}

void SendTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  // Set before the scan starts and never reset here, so a later show, such as a return to this
  // tab, does not wipe the devices already found.
  started_ = true;
  // Once per screen: forget what was found and look again.
  if (!dependencies_.nearbyDevices) return;
  // The clearing has to come first, or it would throw away what the scan found.
  dependencies_.nearbyDevices->dispatch(ClearFoundDevicesAction{});
  static_cast<void>(
      runScan(startSmartScan(dependencies_.nearbyDevices, dependencies_.scan.scanSettings)));
}

void SendTab::refreshItems() {
  const std::vector<CrossFile> items = dependencies_.selectedSendingFiles
                                           ? dependencies_.selectedSendingFiles->state()
                                           : std::vector<CrossFile>{};
  itemsArea_->setCurrentIndex(items.empty() ? 0 : 1);
  if (items.empty()) return;
  const Translations t = dependencies_.locale.translations();
  // 64 bits wide, since a selection can pass 32: three files of 1.5 GB make 4,500,000,000 bytes,
  // above 4,294,967,295.
  std::int64_t total = 0;
  for (const CrossFile& item : items) total += item.size;
  filesCount_->setText(t.sendTab().selection().files(static_cast<qint64>(items.size())));
  filesSize_->setText(t.sendTab().selection().size(asReadableFileSize(total)));
}

void SendTab::refreshDeviceRows() {
  // The rows themselves follow the devices in the model; here only whether there are any.
  const bool any = devicesModel_->rowCount() > 0;
  if (placeholder_) placeholder_->setVisible(!any);
  devicesView_->setVisible(any);
}

void SendTab::toggle(const QModelIndex& row) {
  if (!row.isValid()) return;
  // This must be the string that deviceChoice() gives for the same device, because press() looks
  // that one up among the chosen.
  const QString choice = row.data(NearbyDeviceListModel::ChoiceRole).toString();
  const bool chosen = devicesModel_->chosen().contains(choice);
  // A device known only through a signalling server has no address to send to over HTTP.
  if (!chosen && !row.data(NearbyDeviceListModel::SendableRole).toBool()) return;
  // Taking a choice back is allowed even when the device can no longer be sent to; the test above
  // stops new choices only.
  devicesModel_->setChosen(choice, !chosen);
  // The screen listens to no signal for choices, so the button is refreshed directly.
  refreshSendButton();
}

void SendTab::refreshSendButton() {
  const bool hasItems =
      dependencies_.selectedSendingFiles && !dependencies_.selectedSendingFiles->state().empty();
  const bool enabled = hasItems && !chosen().isEmpty();
  sendButton_->setEnabled(enabled);
  const ColorScheme& scheme = appColorScheme();
  sendButton_->setStyleSheet(
      enabled
          ? QStringLiteral("QPushButton { background-color: #1976D2; color: white; border: none;"
                           " border-radius: 12px; font-weight: bold; }"
                           "QPushButton:hover { background-color: #1565C0; }")
          : QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; "
                           "border-radius: 12px; }")
                .arg(mixColors(palette().color(QPalette::Base), scheme.onSurface, 0.12).name(),
                     palette().color(QPalette::Disabled, QPalette::ButtonText).name()));
  // The effect is touched just when it disagrees with the enabled state, so repeated refreshes
  // keep one shadow. Setting null deletes the present effect.
  if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(sendButton_->graphicsEffect());
      !enabled && shadow) {
    sendButton_->setGraphicsEffect(nullptr);
  } else if (enabled && !shadow) {
    auto* raised = new QGraphicsDropShadowEffect(sendButton_);
    raised->setBlurRadius(10);
    raised->setOffset(0, 2);
    raised->setColor(QColor(0, 0, 0, 60));
    sendButton_->setGraphicsEffect(raised);
  }
}

void SendTab::press() {
  if (pressRunning_) return;
  const std::vector<CrossFile> items = dependencies_.selectedSendingFiles
                                           ? dependencies_.selectedSendingFiles->state()
                                           : std::vector<CrossFile>{};
  if (items.empty() || chosen().isEmpty()) return;
  // The devices in list order whose fingerprint was chosen; one that is no longer listed, or
  // has no address to send to, is left out. A device listed at two addresses is sent to once,
  // at the first.
  std::vector<Device> devices;
  if (dependencies_.nearbyDevices) {
    QSet<QString> taken;
    for (const auto& [key, device] : dependencies_.nearbyDevices->state().allDevices()) {
      const QString choice = deviceChoice(key, device);
      if (!chosen().contains(choice) || taken.contains(choice)) continue;
      // Tested before the choice is marked as taken: an entry without an address must not use the
      // choice up. If the first entry for a choice has none and the second has one, the second is
      // sent to and a third is passed over.
      if (!device.ip || device.ip->isEmpty()) continue;
      taken.insert(choice);
      devices.push_back(device);
    }
  }
  // Must be set before the call. A QCoro task runs at once up to its first real wait, so with no
  // devices left runPress() reaches endPress() inside this call; set afterwards, the flag would
  // stay true and block later presses.
  pressRunning_ = true;
  // Dropping the task does not stop the coroutine; it carries on and reports through endPress().
  static_cast<void>(
      runPress({dependencies_.navigator, dependencies_.locale, dependencies_.animations},
               deviceCallback_, items, std::move(devices), this));
}

// Works from its own copies, so it can finish after the screen is gone; the QPointer tells whether
// the screen still exists. The devices are served in turn, the next one after the previous
// transfer has ended or failed.
QCoro::Task<> SendTab::runPress(DialogDependencies dialogs, DeviceCallback callback,
                                std::vector<CrossFile> items, std::vector<Device> devices,
                                QPointer<SendTab> screen) {
  for (Device& device : devices) {
    if (items.empty()) {
      auto notice = showNoFilesDialog(dialogs);
      co_await std::move(notice);
      continue;
    }
    try {
      // The items are copied for each device, as the next one needs them; a device is used once
      // and can be moved.
      auto transfer = callback(items, std::move(device));
      co_await std::move(transfer);
    } catch (const std::exception& error) {
      // A failure is logged and the loop goes on, so one device that cannot be reached does not
      // stop the others.
      Logger(logger_names::send)
          .warning(QStringLiteral("Send failed"), QString::fromUtf8(error.what()));
    }
  }
  if (screen) screen->endPress();
}

// The choices are cleared after failed transfers too. pressFinished comes last, so a listener
// finds the screen ready for the next press.
void SendTab::endPress() {
  pressRunning_ = false;
  devicesModel_->clearChosen();
  refreshSendButton();
  Q_EMIT pressFinished();
}

}  // namespace bryndle
