/*
 * Drives the send screen, the selection page and the pickers through their widgets, then checks
 * what is shown, what the selection holds and what the fakes recorded. The services live in one
 * AppContext per test: helpers write their state, the event loop carries the change to the
 * widgets, and the test presses, types or scrolls. Device callbacks stand in for transfers, so a
 * test decides when a transfer ends. Helpers that look for widgets search below tab and therefore
 * need showTab first. Many tests run a table of cases over one screen, where state left by one
 * case reaches the next unless it is reset.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

#include "config/foundation/navigator.h"
#include "core/answer_channel.h"
#include "discovery/discovery_test_support.h"
#include "pages/pickers.h"
#include "pages/selected_files_page.h"
#include "pages/selected_items.h"
#include "pages/send_tab.h"
#include "provider/animation_switch.h"
#include "provider/app_context.h"
#include "provider/clipboard_paste.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/nearby_device_list_model.h"
#include "provider/network/local_ip_service.h"
#include "provider/network/nearby_devices_service.h"
#include "provider/persistence_test_support.h"
#include "provider/selected_sending_files_notifier.h"
#include "provider/settings_service.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/pictures.h"
#include "support/screen_fixture.h"
#include "util/platform.h"
#include "widget/device_list_view.h"

namespace bryndle {
namespace {

// An empty interface list keeps the addresses of the machine running the tests out of the results;
// tests that need local addresses write them with setLocalIps.
class NoInterfaces final : public NetworkInterfaceLister {
 public:
  QList<NetworkInterface> list() const override { return {}; }
};
// No value here means that there is no Wi-Fi address, which is different from an address that is
// an empty string.
class NoWifi final : public WifiAddressSource {
 public:
  std::optional<QString> wifiAddress() const override { return std::nullopt; }
};

// Without a fingerprint the field is an empty string, so several such peers share the same one and
// differ by address and alias alone. Tests about the identity of a device pass a fingerprint.
Device peer(const QString& ip, const QString& alias, const QString& fingerprint = QString()) {
  Device device;
  device.ip = ip;
  device.port = 53317;
  device.alias = alias;
  device.fingerprint = fingerprint;
  device.deviceModel = QStringLiteral("Linux");
  return device;
}

// Nothing is read from the disk: the size is the number given, and without a path the item has no
// file behind it.
CrossFile fileItem(const QString& name, qint64 size, std::optional<QString> path = std::nullopt) {
  CrossFile item;
  item.name = name;
  item.size = size;
  item.path = std::move(path);
  return item;
}

CrossFile messageItem(const QString& text) {
  CrossFile item;
  item.name = QStringLiteral("m.txt");
  item.fileType = FileType::text;
  item.bytes = text.toUtf8();
  item.size = item.bytes->size();
  return item;
}

// The send screen over the real selection, settings, nearby-devices and local-address
// services; the discovery workers are absent, so scans fail at once and find nothing, and
// the devices are those the test registers.
class SendScreensTest : public test::SettingsFolderFixture {
 protected:
  // The order follows the dependencies: the settings are built on the persistence, and the
  // animation switch on the settings. The other two services are given members of this class,
  // which is why TearDown has to release them. The events posted during construction run before
  // the test starts.
  void SetUp() override {
    AppContext& context = *fixture.context;
    context.persistence = open();
    context.settings = std::make_unique<SettingsService>(*context.persistence);
    context.animations = std::make_unique<AnimationSwitch>(*context.settings, context.sleep);
    context.nearbyDevices =
        std::make_unique<NearbyDevicesService>(controller, discoveryLog, NearbyFavorites{});
    context.localIp = std::make_unique<LocalIpService>(
        LocalIpSources{&interfaces, &wifi, [] { return InterfaceFilter{}; }}, nullptr);
    test::drainEvents();
  }
  // Members are destroyed in reverse order, so wifi, interfaces, discoveryLog and controller are
  // gone before fixture and its context. The services that were given them are released here while
  // they still exist. The window goes first, because its widgets work with those services.
  void TearDown() override {
    tab.clear();
    fixture.window.reset();
    fixture.context->localIp.reset();
    fixture.context->nearbyDevices.reset();
    fixture.context->animations.reset();
  }

  // The send screen alone in the window, as the page a drop opens.
  SendTab* showTab(QSize windowSize = QSize(500, 800)) {
    fixture.showRoot(windowSize);
    auto* screen = new SendTab(*fixture.context);
    // A QPointer turns null when the widget is destroyed, whoever destroys it;
    // APressOutlivesItsScreen waits for exactly that.
    tab = screen;
    fixture.navigator().push(
        std::make_unique<ScreenRoute>(QStringLiteral("send"), RouteKind::page, screen),
        PageTransition::none);
    // Layout and posted events settle here, so that positions taken right after the call are those
    // a click will meet.
    test::drainEvents();
    return screen;
  }
  // Replaces the addresses in the service's state directly, without a lookup.
  void setLocalIps(std::vector<QString> ips) {
    fixture.context->localIp->setState(NetworkState{std::move(ips), true});
  }
  void addDevices(const std::vector<Device>& devices) {
    NearbyDevicesState state = fixture.context->nearbyDevices->state();
    auto found = state.devices;
    for (const Device& device : devices)
      found.insertOrAssign(device.ip.value_or(device.alias), device);
    fixture.context->nearbyDevices->setState(state.copyWith({.devices = found}));
    listCaughtUp();
  }
  // Until the device list shows the devices of the state.
  void listCaughtUp() const {
    auto* model =
        deviceList() ? qobject_cast<NearbyDeviceListModel*>(deviceList()->model()) : nullptr;
    // The list model takes over a state change with a delay, so a test that looked at once could
    // see the old rows. The result of the wait is not checked: after 5 seconds the test goes on,
    // and its own expectations have to notice missing rows.
    if (model) test::processEventsUntil([&] { return !model->refreshPending(); }, 5000);
    test::drainEvents();
  }
  // Replaces the whole selection and sets the state without an action; tests about what an action
  // triggers use dispatch instead.
  void select(std::vector<CrossFile> items) {
    fixture.context->selectedSendingFiles->setState(std::move(items));
  }
  // Searched anew at each call below tab, which must not be null; the result is null when the
  // screen has no such child.
  DeviceListView* deviceList() const {
    return tab->findChild<DeviceListView*>(QStringLiteral("deviceList"));
  }
  // The rows of the device list, in its order.
  QList<QModelIndex> tiles() const {
    QList<QModelIndex> shown;
    DeviceListView* list = deviceList();
    // A hidden list counts as no rows, whatever its model still holds, so the result describes
    // what a user can see.
    if (!list || !list->isVisible()) return shown;
    for (int row = 0; row < list->model()->rowCount(); ++row) shown << list->model()->index(row, 0);
    return shown;
  }
  // Compares the displayed text and returns the first match. Without a match the index is invalid,
  // and isChosen reads false from it, so a test that needs the row to exist has to check that
  // separately.
  QModelIndex tileOf(const QString& alias) const {
    for (const QModelIndex& tile : tiles()) {
      if (tile.data().toString() == alias) return tile;
    }
    return {};
  }
  static bool isChosen(const QModelIndex& tile) {
    return tile.data(NearbyDeviceListModel::ChosenRole).toBool();
  }
  // A press on the middle of the device's card.
  void clickTile(const QString& alias) const {
    const QModelIndex tile = tileOf(alias);
    // An assertion in a helper leaves the helper alone, not the test that called it; the failure
    // is still recorded, and the alias tells which row was missing.
    ASSERT_TRUE(tile.isValid()) << alias.toStdString();
    // visualRect is in the coordinates of the viewport, so the click goes to the viewport and not
    // to the list around it.
    QTest::mouseClick(deviceList()->viewport(), Qt::LeftButton, {},
                      deviceList()->visualRect(tile).center());
  }
  const std::vector<CrossFile>& selection() const {
    return fixture.context->selectedSendingFiles->state();
  }
  QPushButton* sendButton() const {
    return tab->findChild<QPushButton*>(QStringLiteral("sendButton"));
  }

  test::ScreenFixture fixture;
  IsolateController controller{SyncState{}};
  DiscoveryLogger discoveryLog;
  NoInterfaces interfaces;
  NoWifi wifi;
  QPointer<SendTab> tab;
};

TEST_F(SendScreensTest, SendIsEnabledOnlyWithItemsAndAChosenDevice) {
  SendTab* screen = showTab();
  addDevices({peer(QStringLiteral("10.0.0.2"), QStringLiteral("Desk"))});
  struct Case {
    bool items;
    bool chosen;
  };
  // The cases run on one screen, and the tick carries over. The device is pressed once, in the
  // third case, and stays chosen to the end, so the last case takes the items away from under a
  // chosen device: the button must go back to disabled.
  const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}, {false, true}};
  for (const Case& c : cases) {
    // Reads as two digits, items then chosen: 10 is a selection without a device.
    SCOPED_TRACE(c.items * 10 + c.chosen);
    select(c.items ? std::vector<CrossFile>{fileItem(QStringLiteral("a.pdf"), 10)}
                   : std::vector<CrossFile>{});
    // A press toggles the tick, so it is made just when the present state differs from the one the
    // case wants.
    if (isChosen(tileOf(QStringLiteral("Desk"))) != c.chosen) clickTile(QStringLiteral("Desk"));
    EXPECT_EQ(screen->chosen().size(), c.chosen ? 1 : 0);
    EXPECT_EQ(sendButton()->isEnabled(), c.items && c.chosen);
  }
}

// A user types letters beyond ASCII as keys that carry their text or through an input
// method; the message takes both, and the selection holds their UTF-8 bytes.
TEST_F(SendScreensTest, TheMessageFieldTakesLettersBeyondAscii) {
  SendTab* tab = showTab();
  QTest::mouseClick(tab->findChild<QPushButton*>(QStringLiteral("picker-text")), Qt::LeftButton);
  // If the dialog did not open, the lookups below would search another page and fail with a less
  // useful message.
  ASSERT_EQ(fixture.navigator().top()->name(), QStringLiteral("messageInputDialog"));
  auto* input = fixture.navigator().top()->widget()->findChild<QPlainTextEdit*>(
      QStringLiteral("messageInput"));
  ASSERT_NE(input, nullptr);
  input->setFocus();
  QTest::keyClicks(input, QStringLiteral("ab"));
  // A key that carries its text, as a keyboard layout with the letter sends it.
  for (const QString& text : {QStringLiteral("\u00e9"), QStringLiteral("\U0001F600")}) {
    // The key code says nothing here, so the field has to take the letter from the event's text.
    // The second text lies outside the basic plane and takes two UTF-16 units, which must stay
    // together.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(input, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(input, &release);
  }
  // Committed by an input method, after a composition that showed on the way.
  QInputMethodEvent composing(QStringLiteral("e"), {});
  // The composition is a preview and not part of the document. The expected text below has no
  // plain "e", so the commit must replace the preview and not add to it.
  QApplication::sendEvent(input, &composing);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("\u00e9\U0001F600"));
  QApplication::sendEvent(input, &commit);
  const QString expected = QStringLiteral("ab\u00e9\U0001F600\u00e9\U0001F600");
  EXPECT_EQ(input->toPlainText(), expected);
  QTest::mouseClick(
      fixture.navigator().top()->widget()->findChild<QPushButton*>(QStringLiteral("confirmButton")),
      Qt::LeftButton);
  // The dialog's answer reaches the selection through the event loop, not within the click.
  ASSERT_TRUE(test::processEventsUntil([&] { return selection().size() == 1u; }, 5000));
  EXPECT_EQ(selection().front().bytes, expected.toUtf8());
  EXPECT_EQ(selection().front().size, 2 + 2 + 4 + 2 + 4);
}

TEST_F(SendScreensTest, NothingScrollsSidewaysFromTheSmallestWindowUp) {
  SendTab* screen = showTab(QSize(400, 500));
  std::vector<CrossFile> items;
  for (int i = 0; i < 12; ++i) {
    // The name is longer than the narrowest window is wide, so a row that took its width from its
    // text would push the list sideways.
    items.push_back(fileItem(
        QStringLiteral("a rather long file name that no narrow window holds %1.pdf").arg(i),
        1000 + i));
  }
  select(items);
  addDevices({peer(QStringLiteral("10.0.0.2"),
                   QStringLiteral("A device with a long alias that wraps nowhere"))});
  auto* list = screen->findChild<QListView*>(QStringLiteral("selectedItemsList"));
  auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("sendTabScroll"));
  for (const QSize size : {QSize(400, 500), QSize(500, 600), QSize(1000, 700)}) {
    SCOPED_TRACE(size.width());
    fixture.window->resize(size);
    test::drainEvents();
    ASSERT_TRUE(list->isVisible());
    // A scroll bar's maximum of 0 means that there is nothing to scroll to. The row's right edge
    // is checked as well, since a row could stick out and be cut off without a scroll range.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(list->visualRect(list->model()->index(0, 0)).right(), list->viewport()->width());
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    // The page inside the scroll area must shrink with the viewport; a minimum width larger than
    // the window would show up here.
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
  }
}

// A window lower than the page: the items box gives way, down to its floor, so that step 2
// and the first device are in view without scrolling; with room to spare it keeps its height.
TEST_F(SendScreensTest, TheItemsBoxGivesWaySoThatTheRecipientsShow) {
  SendTab* screen = showTab(QSize(900, 600));
  std::vector<CrossFile> items;
  for (int i = 0; i < 6; ++i) items.push_back(fileItem(QStringLiteral("file %1.pdf").arg(i), 1000));
  select(items);
  addDevices({peer(QStringLiteral("10.0.0.2"), QStringLiteral("Desk")),
              peer(QStringLiteral("10.0.0.3"), QStringLiteral("Laptop")),
              peer(QStringLiteral("10.0.0.4"), QStringLiteral("Phone"))});
  auto* box = screen->findChild<QWidget*>(QStringLiteral("itemsArea"));
  auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("sendTabScroll"));
  auto* step2 = screen->findChild<QLabel*>(QStringLiteral("stepSelectRecipients"));
  // True when the whole widget is in sight. Its rectangle is moved into the coordinates of the
  // scroll area's viewport first, since a widget's own position is relative to its parent.
  const auto inView = [&](QWidget* widget) {
    const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
    return scroll->viewport()->rect().contains(shown);
  };
  // A row is painted, not a widget of its own, so its rectangle comes from the list and is then
  // mapped from the list's viewport to that of the page.
  const auto rowInView = [&](const QModelIndex& row) {
    const QRect rect = deviceList()->visualRect(row);
    const QRect shown(deviceList()->viewport()->mapTo(scroll->viewport(), rect.topLeft()),
                      rect.size());
    return scroll->viewport()->rect().contains(shown);
  };
  // The box moves between a floor of 150 and a full height of 280. At 400 by 400 it is at the
  // floor and the first device still does not fit; at 900 by 600 it lies between the two; from 700
  // up it has its full height.
  struct Case {
    QSize window;
    int boxHeight;  // 0: between the floor and the full height
    bool firstDeviceInView;
  };
  // The screen stands alone in the window here, without the page bar above it.
  const Case cases[] = {{QSize(400, 400), 150, false},
                        {QSize(900, 600), 0, true},
                        {QSize(1000, 700), 280, true},
                        {QSize(900, 1000), 280, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.height());
    fixture.window->resize(c.window);
    test::drainEvents();
    // The previous case ended at the bottom of the page, so each one goes back to the top before
    // it measures.
    scroll->verticalScrollBar()->setValue(0);
    test::drainEvents();
    if (c.boxHeight != 0) {
      EXPECT_EQ(box->height(), c.boxHeight);
    } else {
      // Both bounds are strict: a box stuck at its floor or at its full height would fail this
      // case.
      EXPECT_GT(box->height(), 150);
      EXPECT_LT(box->height(), 280);
    }
    // The heading of step 2 has to be in view in all four windows, even where the first device is
    // not.
    EXPECT_TRUE(inView(step2));
    ASSERT_FALSE(tiles().isEmpty());
    EXPECT_EQ(rowInView(tiles().front()), c.firstDeviceInView);
    // The rest of the page is a scroll away.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    test::drainEvents();
    EXPECT_TRUE(rowInView(tiles().back()));
  }
}

// The wheel over the items scrolls them; once they are at their end it moves the page, and
// not before.
TEST_F(SendScreensTest, TheWheelRunsOnFromTheItemsToThePage) {
  SendTab* screen = showTab(QSize(900, 600));
  std::vector<CrossFile> items;
  // Twelve items overflow the box, and the page overflows the window. Both are asserted below,
  // because with either scroll bar at rest the hand-over from one to the other could not be seen.
  for (int i = 0; i < 12; ++i) items.push_back(fileItem(QStringLiteral("f%1.pdf").arg(i), 1000));
  select(items);
  addDevices({peer(QStringLiteral("10.0.0.2"), QStringLiteral("Desk")),
              peer(QStringLiteral("10.0.0.3"), QStringLiteral("Laptop"))});
  auto* list = screen->findChild<QListView*>(QStringLiteral("selectedItemsList"));
  QScrollBar* page =
      screen->findChild<QScrollArea*>(QStringLiteral("sendTabScroll"))->verticalScrollBar();
  QScrollBar* inner = list->verticalScrollBar();
  ASSERT_GT(inner->maximum(), 0);
  ASSERT_GT(page->maximum(), 0);
  const auto wheelDown = [&] {
    // Where the window system delivers it: to the widget under the pointer.
    const QPoint global = list->viewport()->mapToGlobal(list->viewport()->rect().center());
    QWidget* under = fixture.window->childAt(fixture.window->mapFromGlobal(global));
    // The wheel event is sent by hand, so this makes sure that it goes where a real pointer at
    // that spot would deliver it, and not to a widget lying over the list.
    ASSERT_EQ(under, list->viewport());
    // An angle delta of -120 is one notch of an ordinary wheel turned towards the user, which
    // scrolls down.
    QWheelEvent wheel(under->mapFromGlobal(global), global, QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
  };
  // The bound of 100 ends the loop if the list does not move. The page is checked after each
  // notch, so even the notch that brings the list to its end must leave the page at 0.
  for (int step = 0; step < 100 && inner->value() < inner->maximum(); ++step) {
    wheelDown();
    ASSERT_EQ(page->value(), 0);
  }
  // Tells the two ways out of the loop apart: the list has to be at its end, not merely out of
  // turns. The next notch is then the first one that may move the page.
  ASSERT_EQ(inner->value(), inner->maximum());
  wheelDown();
  EXPECT_GT(page->value(), 0);
}

TEST_F(SendScreensTest, ChosenDevicesAreSentToInListOrderOneAfterTheOtherThenTheChoiceEmpties) {
  SendTab* screen = showTab();
  // The same fingerprint (none) three times and one device without an address: each entry is
  // its own row, ticked alone, and the one without address is not sent to.
  Device noAddress = peer(QString(), QStringLiteral("Signal only"));
  // peer() has set an empty string, which still counts as an address being present; this test
  // needs the value to be absent.
  noAddress.ip = std::nullopt;
  addDevices({peer(QStringLiteral("10.0.0.2"), QStringLiteral("<b>A</b>")),
              peer(QStringLiteral("10.0.0.3"), QStringLiteral("B")),
              peer(QStringLiteral("10.0.0.4"), QStringLiteral("C"))});
  NearbyDevicesState state = fixture.context->nearbyDevices->state();
  auto found = state.devices;
  // Entered under a key of its own, next to the three that addDevices keyed by address.
  found.insertOrAssign(QStringLiteral("signal"), noAddress);
  fixture.context->nearbyDevices->setState(state.copyWith({.devices = found}));
  listCaughtUp();
  // Four rows for four entries with the same empty fingerprint: rows are not merged on a
  // fingerprint that is not there.
  ASSERT_EQ(tiles().size(), 4);
  EXPECT_TRUE(tileOf(QStringLiteral("<b>A</b>")).isValid());
  EXPECT_EQ(tileOf(QStringLiteral("C")).data(NearbyDeviceListModel::SecondLineRole).toString(),
            QStringLiteral("10.0.0.4 \u2022 Linux"));

  std::vector<QString> sentTo;
  std::vector<std::vector<CrossFile>> sentItems;
  std::vector<AnswerChannel<bool>> transfers;
  // Records the call and then waits on a channel of which the test keeps a copy, so the transfer
  // lasts until the test resolves it. That makes it possible to look at the screen while a
  // transfer runs.
  screen->setDeviceCallback([&](std::vector<CrossFile> items, Device device) -> QCoro::Task<> {
    sentTo.push_back(device.alias);
    sentItems.push_back(items);
    AnswerChannel<bool> done;
    transfers.push_back(done);
    co_await done.wait();
  });
  select({fileItem(QStringLiteral("a.pdf"), 10)});
  // Pressed in the order C, Signal only, A, while the sends below are expected as A and then C.
  // The order of the list decides, not the order of the presses.
  clickTile(QStringLiteral("C"));
  clickTile(QStringLiteral("Signal only"));
  clickTile(QStringLiteral("<b>A</b>"));
  EXPECT_FALSE(isChosen(tileOf(QStringLiteral("B"))));
  // A device known only through a signalling server has no address: it cannot be ticked.
  EXPECT_FALSE(isChosen(tileOf(QStringLiteral("Signal only"))));
  EXPECT_EQ(screen->chosen().size(), 2);
  QSignalSpy finished(screen, &SendTab::pressFinished);
  QTest::mouseClick(sendButton(), Qt::LeftButton);
  // One transfer has started although two devices are chosen: the second must wait until the first
  // is resolved.
  ASSERT_TRUE(test::processEventsUntil([&] { return transfers.size() == 1; }, 5000));
  EXPECT_EQ(sentTo, (std::vector<QString>{"<b>A</b>"}));
  // The selection changes meanwhile; the press keeps what was selected at the press.
  select({fileItem(QStringLiteral("other.zip"), 99)});
  // A second press while one runs does nothing.
  QTest::mouseClick(sendButton(), Qt::LeftButton);
  test::drainEvents();
  // Still one: neither the second press nor the changed selection has started another transfer.
  EXPECT_EQ(transfers.size(), 1u);
  transfers[0].resolve(true);
  ASSERT_TRUE(test::processEventsUntil([&] { return transfers.size() == 2; }, 5000));
  EXPECT_EQ(sentTo, (std::vector<QString>{"<b>A</b>", "C"}));
  // The selection holds other.zip by now, yet the second device gets a.pdf, so the items were
  // taken at the press and kept for the whole run.
  EXPECT_EQ(sentItems[1].front().name, QStringLiteral("a.pdf"));
  // The press counts as finished after its last transfer, not after its first.
  EXPECT_EQ(finished.count(), 0);
  transfers[1].resolve(true);
  ASSERT_TRUE(test::processEventsUntil([&] { return finished.count() == 1; }, 5000));
  EXPECT_TRUE(screen->chosen().isEmpty());
  // Items are still selected, so it is the emptied choice that disables the button.
  EXPECT_FALSE(sendButton()->isEnabled());
  for (const QModelIndex& tile : tiles()) EXPECT_FALSE(isChosen(tile));
}

// A choice is the device, known by its fingerprint, not the address it was heard at: after a
// new scan it is sent to at its new address, once although it is listed twice, and a
// stranger heard at its old address gets nothing.
TEST_F(SendScreensTest, AChosenDeviceIsSentToByItsFingerprintOnceWhereverItIsListed) {
  SendTab* screen = showTab();
  addDevices({peer(QStringLiteral("10.0.0.2"), QStringLiteral("Desk"), QStringLiteral("FP-DESK")),
              peer(QStringLiteral("10.0.0.3"), QStringLiteral("Lap"), QStringLiteral("FP-LAP"))});
  select({fileItem(QStringLiteral("a.pdf"), 10)});
  clickTile(QStringLiteral("Desk"));
  // The choice holds the fingerprint. That is what lets it survive the new scan below, where the
  // address of the same device is another one.
  EXPECT_EQ(screen->chosen(), QSet<QString>{QStringLiteral("FP-DESK")});

  // Empties the found devices without touching the choice, as the start of a new scan would leave
  // it.
  fixture.context->nearbyDevices->dispatch(ClearFoundDevicesAction{});
  addDevices(
      {peer(QStringLiteral("10.0.0.2"), QStringLiteral("Stranger"), QStringLiteral("FP-OTHER")),
       peer(QStringLiteral("10.0.0.3"), QStringLiteral("Lap"), QStringLiteral("FP-LAP")),
       peer(QStringLiteral("10.0.0.9"), QStringLiteral("Desk"), QStringLiteral("FP-DESK")),
       peer(QStringLiteral("10.0.0.10"), QStringLiteral("Desk wired"), QStringLiteral("FP-DESK"))});
  EXPECT_FALSE(isChosen(tileOf(QStringLiteral("Stranger"))));
  EXPECT_TRUE(isChosen(tileOf(QStringLiteral("Desk"))));
  EXPECT_TRUE(isChosen(tileOf(QStringLiteral("Desk wired"))));
  EXPECT_TRUE(sendButton()->isEnabled());

  std::vector<QString> sentTo;
  screen->setDeviceCallback([&](std::vector<CrossFile>, Device device) -> QCoro::Task<> {
    sentTo.push_back(device.ip.value_or(QString()));
    co_return;
  });
  QSignalSpy finished(screen, &SendTab::pressFinished);
  QTest::mouseClick(sendButton(), Qt::LeftButton);
  ASSERT_TRUE(test::processEventsUntil([&] { return finished.count() == 1; }, 5000));
  // Two rows are ticked but one send is made, to the entry that comes first in the list.
  EXPECT_EQ(sentTo, std::vector<QString>{QStringLiteral("10.0.0.9")});
  EXPECT_TRUE(screen->chosen().isEmpty());
}

// Counts the cards it paints.
class CountingRowDelegate : public DeviceRowDelegate {
 public:
  using DeviceRowDelegate::DeviceRowDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    ++painted;
    DeviceRowDelegate::paint(painter, option, index);
  }
  // Qt declares paint as const, so the counter has to be mutable to be raised there.
  mutable int painted = 0;
};

std::vector<Device> manyPeers(int count) {
  std::vector<Device> devices;
  for (int n = 0; n < count; ++n) {
    devices.push_back(peer(QStringLiteral("10.1.%1.%2").arg(n / 250).arg(n % 250 + 1),
                           QStringLiteral("Peer %1").arg(n), QStringLiteral("fp-%1").arg(n)));
  }
  return devices;
}

// A thousand devices at once: the whole list shows within a few turns of the event loop, the
// page scrolls over all of it, and only the cards the page shows are painted.
TEST_F(SendScreensTest, AThousandDevicesShowAtOnceAndOnlyTheVisibleCardsArePainted) {
  SendTab* screen = showTab(QSize(400, 500));
  // A view does not take ownership of its delegate, so the list is made its parent and deletes it.
  auto* counting = new CountingRowDelegate(deviceList());
  deviceList()->setItemDelegate(counting);
  // The screen's start has settled: a change is read on the next turn.
  listCaughtUp();
  // Waits until the model's refresh interval has surely passed. A change made sooner could be held
  // back for the rest of the interval, and the count of turns below would measure that delay.
  QTest::qWait(NearbyDeviceListModel::kRefreshInterval.count() + 20);
  NearbyDevicesState state = fixture.context->nearbyDevices->state();
  auto found = state.devices;
  for (const Device& device : manyPeers(1000)) found.insertOrAssign(*device.ip, device);
  // The state is set directly, since addDevices would run the event loop until the list is ready,
  // and those turns would go uncounted.
  fixture.context->nearbyDevices->setState(state.copyWith({.devices = found}));
  int turns = 0;
  // Ready means visible, with the full number of rows, and grown to the height of its content.
  // Each round handles the events pending at that moment; the bound of 50 ends the loop if the
  // list never gets there.
  while (turns < 50 && !(deviceList()->isVisible() && deviceList()->model()->rowCount() == 1000 &&
                         deviceList()->height() == deviceList()->contentHeight())) {
    QCoreApplication::processEvents();
    ++turns;
  }
  EXPECT_LE(turns, 3);
  ASSERT_EQ(tiles().size(), 1000);
  EXPECT_FALSE(
      fixture.window->findChild<QWidget*>(QStringLiteral("devicePlaceholder"))->isVisible());
  auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("sendTabScroll"));
  test::drainEvents();
  // The window is 500 high, so the page's viewport shows at most that much. The rest of the list
  // has to be within the scroll range of the page, while the list itself, checked next, has
  // nothing to scroll.
  EXPECT_GE(scroll->verticalScrollBar()->maximum(), deviceList()->contentHeight() - 500);
  EXPECT_EQ(deviceList()->verticalScrollBar()->maximum(), 0);

  // A whole repaint of the window draws the few cards in sight, not the thousand.
  const int pitch =
      DeviceRowDelegate::cardHeight(deviceList()->font()) + DeviceRowDelegate::kCardGap;
  // The list starts below other parts of the page, so its top is measured within the page's widget
  // and not assumed to be 0.
  const int listTop = deviceList()->mapTo(scroll->widget(), QPoint()).y();
  // The start of the list, its middle and the bottom of the page: the painted count must stay
  // small wherever the page stands.
  for (const int to :
       {listTop, listTop + deviceList()->height() / 2, scroll->verticalScrollBar()->maximum()}) {
    SCOPED_TRACE(to);
    scroll->verticalScrollBar()->setValue(to);
    // Cleared after scrolling, so that the count covers the repaint that follows; repaint() paints
    // before it returns.
    counting->painted = 0;
    fixture.window->repaint();
    EXPECT_GT(counting->painted, 0);
    // As many cards as fit into 500, plus a margin for the rounding and for cards cut at the
    // edges. With a pitch of 60 the bound would be 8 + 3 = 11.
    EXPECT_LE(counting->painted, 500 / pitch + 3);
  }

  // The last card is pressed where the page shows it, and it alone is chosen.
  test::drainEvents();
  // The page is at its bottom after the loop, which is where the last card can be seen.
  clickTile(QStringLiteral("Peer 999"));
  EXPECT_EQ(screen->chosen(), QSet<QString>{QStringLiteral("fp-999")});
}

TEST_F(SendScreensTest, TheKeyboardMovesOverTheCardsAndChoosesAndThePageFollows) {
  SendTab* screen = showTab(QSize(400, 500));
  addDevices(manyPeers(40));
  ASSERT_EQ(tiles().size(), 40);
  auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("sendTabScroll"));
  DeviceListView* list = deviceList();
  // Key presses act on the current row, so the list gets the focus and then a known starting row.
  list->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(list->hasFocus());
  list->setCurrentIndex(tiles().front());
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Space);
  // Down leads from row 0 to row 1, whose fingerprint is fp-1, and Space ticks it. Moving alone
  // must not choose, or the set would differ. Return on the same row then takes the tick away, so
  // both keys toggle.
  EXPECT_EQ(screen->chosen(), QSet<QString>{QStringLiteral("fp-1")});
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(screen->chosen().isEmpty());
  // The end of the list: the page scrolls to the last card.
  QTest::keyClick(list, Qt::Key_End);
  EXPECT_EQ(list->currentIndex().row(), 39);
  const QRect last = list->visualRect(list->currentIndex());
  // The lower edge of the last card, seen from the page's viewport. If the list moved its current
  // row without the page following, this point would lie far below the window.
  const QPoint shown = list->viewport()->mapTo(scroll->viewport(), last.bottomLeft());
  EXPECT_LE(shown.y(), scroll->viewport()->height());
  EXPECT_GE(shown.y(), 0);
  // A page key moves by what the page shows, not by the whole list.
  QTest::keyClick(list, Qt::Key_PageUp);
  // The list is as high as its rows, so a page step measured by the list's own height would lead
  // to row 0. The accepted rows are 31 to 38: a move upwards, but one of a windowful.
  EXPECT_GT(list->currentIndex().row(), 30);
  EXPECT_LT(list->currentIndex().row(), 39);
}

TEST_F(SendScreensTest, APressOutlivesItsScreen) {
  SendTab* screen = showTab();
  addDevices({peer(QStringLiteral("10.0.0.2"), QStringLiteral("A")),
              peer(QStringLiteral("10.0.0.3"), QStringLiteral("B"))});
  // The callback holds its own references to the records, so they stay valid for it whatever
  // becomes of the screen that was given the callback.
  auto sentTo = std::make_shared<std::vector<QString>>();
  auto transfers = std::make_shared<std::vector<AnswerChannel<bool>>>();
  screen->setDeviceCallback(
      [sentTo, transfers](std::vector<CrossFile>, Device device) -> QCoro::Task<> {
        sentTo->push_back(device.alias);
        AnswerChannel<bool> done;
        transfers->push_back(done);
        co_await done.wait();
      });
  select({fileItem(QStringLiteral("a.pdf"), 10)});
  clickTile(QStringLiteral("A"));
  clickTile(QStringLiteral("B"));
  QTest::mouseClick(sendButton(), Qt::LeftButton);
  ASSERT_TRUE(test::processEventsUntil([&] { return transfers->size() == 1; }, 5000));
  // The user leaves the screen while the first transfer runs.
  fixture.navigator().popUntil(fixture.navigator().first());
  ASSERT_TRUE(test::processEventsUntil(
      [&] {
        // processEvents does not carry out deleteLater, so the deferred deletions are sent here;
        // without this the screen could stay alive and the wait would run out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tab.isNull();
      },
      5000));
  (*transfers)[0].resolve(true);
  // The screen is gone, as tab has turned null, and the press still goes on to B. What it needs
  // for the remaining devices must therefore not live in the widget.
  ASSERT_TRUE(test::processEventsUntil([&] { return transfers->size() == 2; }, 5000));
  EXPECT_EQ(*sentTo, (std::vector<QString>{"A", "B"}));
  (*transfers)[1].resolve(true);
  test::drainEvents();
}

TEST_F(SendScreensTest, TheScanButtonIsPlainUpToThreeAddressesAndAMenuBeyond) {
  showTab();
  auto* scan = tab->findChild<ScanButton*>(QStringLiteral("scanButton"));
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(scan->toolTip(), QStringLiteral("Search devices"));
  struct Case {
    std::vector<QString> ips;
    bool menu;
  };
  // The border lies between three and four addresses, and a machine without an address has the
  // plain button too.
  const Case cases[] = {
      {{}, false},
      {{"10.0.0.1", "10.0.1.1", "10.0.2.1"}, false},
      {{"10.0.0.1", "10.0.1.1", "10.0.2.1", "10.0.3.1"}, true},
  };
  for (const Case& c : cases) {
    setLocalIps(c.ips);
    test::drainEvents();
    EXPECT_EQ(scan->usesMenu(), c.menu) << c.ips.size();
    if (c.menu) {
      ASSERT_NE(scan->addressMenu(), nullptr);
      QStringList entries;
      for (QAction* action : scan->addressMenu()->actions()) entries << action->text();
      // The menu has one entry per address, in the order in which the service lists them.
      EXPECT_EQ(entries, QStringList(c.ips.begin(), c.ips.end()));
    }
  }
}

TEST_F(SendScreensTest, TheScanButtonSpinsWhileScanningAndTurnsOrangeWithoutAnimations) {
  showTab();
  auto* scan = tab->findChild<ScanButton*>(QStringLiteral("scanButton"));
  const QColor orange(0xFF, 0x98, 0x00);
  struct Case {
    bool animations;
    bool favoriteScan;
    bool subnetScan;
    bool spins;
    bool isOrange;
  };
  // The columns are animations, favourite scan and subnet scan, then what is expected. With
  // animations either scan makes the icon spin. Without them a subnet scan turns it orange
  // instead, and a favourite scan alone shows nothing.
  const Case cases[] = {
      {true, false, false, false, false}, {true, true, false, true, false},
      {true, false, true, true, false},   {false, true, false, false, false},
      {false, false, true, false, true},
  };
  for (const Case& c : cases) {
    // Three digits in the order of the first three columns: 101 is a subnet scan with animations
    // on.
    SCOPED_TRACE(c.animations * 100 + c.favoriteScan * 10 + c.subnetScan);
    SettingsState settings = fixture.context->settings->state();
    settings.enableAnimations = c.animations;
    fixture.context->settings->setState(settings);
    NearbyDevicesState state = fixture.context->nearbyDevices->state();
    // A subnet scan is running while its address is in this set. Both kinds of scan are written in
    // each case, so none is left over from the case before.
    OrderedSet<QString> running;
    if (c.subnetScan) running.insert(QStringLiteral("10.0.0.1"));
    fixture.context->nearbyDevices->setState(
        state.copyWith({.runningFavoriteScan = c.favoriteScan, .runningIps = running}));
    test::drainEvents();
    EXPECT_EQ(scan->spinning(), c.spins);
    EXPECT_EQ(scan->iconColour() == orange, c.isOrange);
  }
}

TEST_F(SendScreensTest, TheMenuIconOfAnAddressBeingScannedTurnsEvenWithoutAnimations) {
  showTab();
  auto* scan = tab->findChild<ScanButton*>(QStringLiteral("scanButton"));
  SettingsState settings = fixture.context->settings->state();
  settings.enableAnimations = false;
  fixture.context->settings->setState(settings);
  // Four addresses, because the button has a menu from that number on; the address marked as being
  // scanned below is the second of them.
  setLocalIps({"10.0.0.1", "10.0.1.1", "10.0.2.1", "10.0.3.1"});
  NearbyDevicesState state = fixture.context->nearbyDevices->state();
  OrderedSet<QString> running;
  running.insert(QStringLiteral("10.0.1.1"));
  fixture.context->nearbyDevices->setState(state.copyWith({.runningIps = running}));
  test::drainEvents();
  ASSERT_TRUE(scan->usesMenu());
  EXPECT_EQ(scan->menuAngle(), 0.0);  // closed: nothing turns
  // popup() returns at once, whereas exec() would block the test until the menu closed.
  scan->addressMenu()->popup(scan->mapToGlobal(QPoint(0, 40)));
  ASSERT_TRUE(test::processEventsUntil([&] { return scan->menuAngle() > 0.0; }, 5000));
  // Read just before hiding, with no event loop run in between, so the angle afterwards can be
  // compared for equality: it must stand still, neither running on nor jumping back to 0.
  const double turned = scan->menuAngle();
  scan->addressMenu()->hide();
  test::drainEvents();
  EXPECT_EQ(scan->menuAngle(), turned);  // stops with the menu
}

TEST(SelectedItemKinds, TheLastExtensionNamesTheKind) {
  struct Case {
    const char* name;
    ItemKind kind;
  };
  // Case does not matter, as report.PDF shows. Just the part after the last dot counts:
  // backup.tar.gz is judged by "gz" and ends up as other. A name without a dot is taken as a
  // whole, so "json" is text and "README" is other.
  const Case cases[] = {
      {"report.PDF", ItemKind::pdf}, {"a.docx", ItemKind::word},
      {"b.xls", ItemKind::excel},    {"c.pptx", ItemKind::powerPoint},
      {"d.7z", ItemKind::archive},   {"e.mkv", ItemKind::video},
      {"f.flac", ItemKind::audio},   {"g.webp", ItemKind::image},
      {"h.log", ItemKind::text},     {"backup.tar.gz", ItemKind::other},
      {"README", ItemKind::other},   {"json", ItemKind::text},
      {"png", ItemKind::image},      {"<b>x</b>.txt", ItemKind::text},
  };
  for (const Case& c : cases) EXPECT_EQ(itemKindOf(QString::fromLatin1(c.name)), c.kind) << c.name;
}

TEST_F(SendScreensTest, TheSelectionCardCountsSizesEditsAndClears) {
  SendTab* screen = showTab();
  auto* noFiles = screen->findChild<QLabel*>(QStringLiteral("noFilesSelected"));
  EXPECT_TRUE(noFiles->isVisible());
  EXPECT_EQ(noFiles->text(), QStringLiteral("No Files Selected"));
  select({fileItem(QStringLiteral("a"), 1000), fileItem(QStringLiteral("b"), 2000),
          fileItem(QStringLiteral("c"), 3000)});
  EXPECT_FALSE(noFiles->isVisible());
  EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("selectionFiles"))->text(),
            QStringLiteral("Files: 3"));
  // The sizes add up to 6000 bytes, and 6000 / 1024 is 5.86, shown with one decimal.
  EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("selectionSize"))->text(),
            QStringLiteral("Size: 5.9 KB"));
  EXPECT_EQ(screen->findChild<QListView*>(QStringLiteral("selectedItemsList"))->model()->rowCount(),
            3);
  QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("editSelectionButton")),
                    Qt::LeftButton);
  EXPECT_EQ(fixture.navigator().top()->name(), QStringLiteral("selectedFiles"));
  // Closes the page the edit button opened, so that the clear button of the screen below can be
  // pressed.
  fixture.navigator().maybePop();
  QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("clearSelectionButton")),
                    Qt::LeftButton);
  EXPECT_TRUE(fixture.context->selectedSendingFiles->state().empty());
  EXPECT_TRUE(noFiles->isVisible());
}

// Puts the selection page on the stack the way the application has it, above a page named "send"
// above home. That lower page is an empty widget and tab stays null, so the helpers of the base
// class that search the send screen cannot be used here.
class SelectedFilesPageTest : public SendScreensTest {
 protected:
  SelectedFilesPage* showPage(std::vector<CrossFile> items) {
    select(std::move(items));
    // The window is made on the first call and used again, since a test may call this several
    // times.
    if (!fixture.window) fixture.showRoot(QSize(500, 700));
    fixture.navigator().push(
        std::make_unique<ScreenRoute>(QStringLiteral("send"), RouteKind::page, new QWidget),
        PageTransition::none);
    auto* page = new SelectedFilesPage(*fixture.context);
    fixture.navigator().push(
        std::make_unique<ScreenRoute>(QStringLiteral("selectedFiles"), RouteKind::page, page),
        PageTransition::none);
    test::drainEvents();
    return page;
  }
};

TEST_F(SelectedFilesPageTest, DeletingTheLastItemOrAllClosesThePagesAboveHome) {
  struct Case {
    int items;
    const char* how;
    QStringList routes;
    std::size_t left;
  };
  // What counts is whether anything is left. Deleting the single item leaves 0 and goes back to
  // home; deleting one of two leaves 1 and keeps the page open; deleting all three leaves 0 and
  // goes home again.
  const Case cases[] = {
      {1, "delete", {"home"}, 0},
      {2, "delete", {"home", "send", "selectedFiles"}, 1},
      {3, "deleteAll", {"home"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how + std::to_string(c.items));
    std::vector<CrossFile> items;
    for (int i = 0; i < c.items; ++i)
      items.push_back(fileItem(QStringLiteral("f%1.bin").arg(i), 1000));
    SelectedFilesPage* page = showPage(items);
    if (QString::fromLatin1(c.how) == QLatin1String("deleteAll")) {
      QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("deleteAllButton")),
                        Qt::LeftButton);
    } else {
      // The bin of the first card.
      QListView* list = page->list();
      // The card is 4 lower and 4 shorter at the bottom than its row. The delegate works out the
      // bin's place from the card, so the row's rectangle would give a spot slightly off.
      const QRect card = list->visualRect(list->model()->index(0, 0)).adjusted(0, 4, 0, -4);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        SelectedFileCardDelegate::deleteRect(card).center());
    }
    ASSERT_TRUE(test::processEventsUntil([&] { return selection().size() == c.left; }, 5000));
    test::drainEvents();
    EXPECT_EQ(fixture.routeNames(), c.routes);
    // Takes away the pages the second case leaves open, so that the next one starts from home
    // alone.
    fixture.navigator().popUntil(fixture.navigator().first());
    test::drainEvents();
  }
}

TEST_F(SelectedFilesPageTest, MessagesShowOnOneLineAndAreEditedWhereTheyStand) {
  SelectedFilesPage* page =
      showPage({fileItem(QStringLiteral("a.bin"), 1), messageItem(QStringLiteral("two\nlines")),
                fileItem(QStringLiteral("c.bin"), 1)});
  // The title joins the lines with a space and puts quotes around a message; a file is shown by
  // its bare name. The dialog below still gets the text with its line break.
  EXPECT_EQ(selectedItemTitle(selection()[1]), QStringLiteral("\"two lines\""));
  EXPECT_EQ(selectedItemTitle(selection()[0]), QStringLiteral("a.bin"));
  EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("selectionFiles"))->text(),
            QStringLiteral("Files: 3"));
  page->editItem(1);
  ASSERT_EQ(fixture.navigator().top()->name(), QStringLiteral("messageInputDialog"));
  auto* input = fixture.navigator().top()->widget()->findChild<QPlainTextEdit*>(
      QStringLiteral("messageInput"));
  EXPECT_EQ(input->toPlainText(), QStringLiteral("two\nlines"));
  input->setPlainText(QStringLiteral("new text"));
  QTest::mouseClick(
      fixture.navigator().top()->widget()->findChild<QPushButton*>(QStringLiteral("confirmButton")),
      Qt::LeftButton);
  // Waits for the content rather than for the number of items, which an edit leaves at 3.
  ASSERT_TRUE(test::processEventsUntil(
      [&] { return QString::fromUtf8(selection()[1].bytes.value_or("")) == "new text"; }, 5000));
  EXPECT_EQ(selection().size(), 3u);
  EXPECT_EQ(selection()[0].name, QStringLiteral("a.bin"));

  // The message is removed elsewhere while its dialog is open: the answer changes nothing.
  page->editItem(1);
  ASSERT_EQ(fixture.navigator().top()->name(), QStringLiteral("messageInputDialog"));
  // The message stood at index 1, and after its removal c.bin stands there. An answer stored by
  // index alone would overwrite that file, so the expectations below check both names as well as
  // the count.
  fixture.context->selectedSendingFiles->dispatch(RemoveSelectedFileAction{1});
  EXPECT_EQ(page->list()->model()->rowCount(), 2) << "changes made elsewhere show at once";
  QTest::mouseClick(
      fixture.navigator().top()->widget()->findChild<QPushButton*>(QStringLiteral("confirmButton")),
      Qt::LeftButton);
  test::drainEvents();
  ASSERT_EQ(selection().size(), 2u);
  EXPECT_EQ(selection()[0].name, QStringLiteral("a.bin"));
  EXPECT_EQ(selection()[1].name, QStringLiteral("c.bin"));
}

TEST_F(SelectedFilesPageTest, AnItemWithAPathOpensWithTheSystem) {
  SelectedFilesPage* page =
      showPage({fileItem(QStringLiteral("a.pdf"), 1, QStringLiteral("/tmp/a.pdf")),
                messageItem(QStringLiteral("hi"))});
  // The first item has a path and is opened; the message has none, so the single launched address
  // must belong to the first.
  page->openItem(0);
  page->openItem(1);
  EXPECT_EQ(fixture.plugins.urlLauncher.launched,
            QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
}

// What a case puts on the clipboard. The trace prints the value as a number, counted from 0, so a
// failure under 2 belongs to textAndImage.
enum class Clip { text, image, textAndImage, files, folderAmongFiles, unreadableFile, nothing };

TEST_F(SendScreensTest, TheClipboardPickerAddsTextOverImageOverFiles) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("a.txt"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("abc");
  }
  QDir(dir.path()).mkpath(QStringLiteral("folder/inner"));
  {
    QFile out(dir.filePath(QStringLiteral("folder/inner/b.txt")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("b");
  }
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const plugins::ClipboardImage image{test::encodedPicture(picture, "PNG"),
                                      QStringLiteral("image/png")};
  struct Case {
    Clip what;
    QStringList names;  // "*.png" stands for the image's time-based name
    bool snackbar;
  };
  // Text wins when there is an image as well. A folder is replaced by the files inside it, named
  // by their path from that folder on, so b.txt arrives as folder/inner/b.txt. An empty clipboard
  // adds nothing and tells the user so.
  const Case cases[] = {
      {Clip::text, {"text"}, false},
      {Clip::textAndImage, {"text"}, false},
      {Clip::image, {"*.png"}, false},
      {Clip::files, {"a.txt"}, false},
      {Clip::folderAmongFiles, {"a.txt", "folder/inner/b.txt"}, false},
      {Clip::nothing, {}, true},
  };
  showTab();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.what));
    // Selection and messages are emptied for each case, since the picker adds to what is there.
    select({});
    fixture.snackbars.clear();
    plugins::ClipboardContent content;
    if (c.what == Clip::text || c.what == Clip::textAndImage) content.text = QStringLiteral("text");
    if (c.what == Clip::image || c.what == Clip::textAndImage) content.image = image;
    if (c.what == Clip::files) content.files = {file};
    if (c.what == Clip::folderAmongFiles)
      content.files = {file, dir.filePath(QStringLiteral("folder"))};
    fixture.plugins.clipboard.content = content;
    ASSERT_TRUE(test::awaitTask(pickFile(*fixture.context,
                                         PickFileAction{FilePickerOption::clipboard, tab.data()}),
                                5000)
                    ->done);
    QStringList names;
    for (const CrossFile& item : selection()) {
      // Pasted text carries its bytes and is compared by content. The file a.txt is expected by
      // its name, not by its content "abc", so asking for the type alone would not be enough to
      // tell the two apart.
      if (item.fileType == FileType::text && item.bytes) {
        names << QString::fromUtf8(*item.bytes);
      } else if (item.name.startsWith(QLatin1String("clipboard_")) &&
                 item.name.endsWith(QLatin1String(".png"))) {
        // The name of a pasted image contains the time, so just its beginning and end are
        // compared.
        names << QStringLiteral("*.png");
      } else {
        names << item.name;
      }
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(!fixture.snackbars.isEmpty(), c.snackbar);
    if (c.snackbar) {
      EXPECT_EQ(fixture.snackbars.front(), QStringLiteral("No items in Clipboard."));
    }
  }
}

// A name from a file is text, never markup: the items list's tooltip shows it as typed.
TEST_F(SendScreensTest, AnItemsTooltipShowsItsNameAsTyped) {
  SendTab* screen = showTab();
  const QString name = QStringLiteral("<b>Tom</b> & Jerry.pdf");
  select({fileItem(name, 10)});
  auto* list = screen->findChild<QListView*>(QStringLiteral("selectedItemsList"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->model()->rowCount(), 1);
  const QString tip = list->model()->index(0, 0).data(Qt::ToolTipRole).toString();
  // Qt decides by this function whether a tooltip is shown as markup. The tip has to pass as
  // markup, and rendering it must then give back the name with its brackets and ampersand, which
  // works when they were escaped.
  ASSERT_TRUE(Qt::mightBeRichText(tip));
  QTextDocument shown;
  shown.setHtml(tip);
  EXPECT_EQ(shown.toPlainText(), name);
}

// A picture on the clipboard keeps its own bytes under the type its first bytes tell; only a
// BMP becomes a PNG (and stays a BMP when it cannot be converted).
TEST_F(SendScreensTest, AClipboardPictureKeepsItsBytesAndOnlyABmpBecomesAPng) {
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  const auto encoded = [&picture](const char* format) {
    return test::encodedPicture(picture, format);
  };
  const QByteArray jpeg = encoded("JPEG");
  const QByteArray png = encoded("PNG");
  const QByteArray gif = QByteArrayLiteral("GIF89a\x01\x00\x01\x00\x00\x00\x00;");
  const QByteArray bmp = encoded("BMP");
  // Begins like a BMP but cannot be decoded, which leads to the case where the conversion fails
  // and the bytes are kept.
  const QByteArray brokenBmp = QByteArrayLiteral("BM not really a picture");
  struct Case {
    const char* what;
    QByteArray bytes;
    QString mimeType;
    QString extension;
    bool keepsBytes;
  };
  const Case cases[] = {
      {"png", png, QStringLiteral("image/png"), QStringLiteral("png"), true},
      {"jpeg", jpeg, QStringLiteral("image/jpeg"), QStringLiteral("jpeg"), true},
      {"gif", gif, QStringLiteral("image/gif"), QStringLiteral("gif"), true},
      {"bmp", bmp, QStringLiteral("image/bmp"), QStringLiteral("png"), false},
      {"bmp that cannot be read", brokenBmp, QStringLiteral("image/bmp"), QStringLiteral("bmp"),
       true},
  };
  showTab();
  // The name consists of the date and the time down to the minute; the first capture is the
  // extension, which each case compares.
  static const QRegularExpression named(
      QStringLiteral("^clipboard_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}\\.([a-z]+)$"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    select({});
    fixture.plugins.clipboard.content = plugins::ClipboardContent{};
    fixture.plugins.clipboard.content.image = plugins::ClipboardImage{c.bytes, c.mimeType};
    ASSERT_TRUE(test::awaitTask(pickFile(*fixture.context,
                                         PickFileAction{FilePickerOption::clipboard, tab.data()}),
                                5000)
                    ->done);
    ASSERT_EQ(selection().size(), 1u);
    const CrossFile& item = selection().front();
    const QRegularExpressionMatch match = named.match(item.name);
    ASSERT_TRUE(match.hasMatch()) << item.name.toStdString();
    EXPECT_EQ(match.captured(1), c.extension);
    EXPECT_EQ(item.fileType, FileType::image);
    ASSERT_TRUE(item.bytes.has_value());
    if (c.keepsBytes) {
      EXPECT_EQ(*item.bytes, c.bytes);
    } else {
      // The bytes are checked twice, by their beginning and by decoding them, so a BMP that merely
      // got a new name would fail. The decoded picture must still measure 3 by 2.
      EXPECT_EQ(determineImageType(*item.bytes), QStringLiteral("png"));
      QImage decoded;
      ASSERT_TRUE(decoded.loadFromData(*item.bytes, "PNG"));
      EXPECT_EQ(decoded.size(), picture.size());
    }
    EXPECT_EQ(item.size, item.bytes->size());
  }
  // Bytes that match no known beginning count as png, even when there are just one or two of them.
  EXPECT_EQ(determineImageType(QByteArray("\xff")), QStringLiteral("png"));
  EXPECT_EQ(determineImageType(QByteArray("ab")), QStringLiteral("png"));
}

// Emptying the selection starts the cleanup of picker copies, which asks the file dialogs
// and the media library; on a phone it also deletes the plain files of the temporary folder.
TEST_F(SendScreensTest, AnEmptiedSelectionClearsThePickersCache) {
  showTab();
  CrossFile item;
  item.name = QStringLiteral("one.txt");
  item.fileType = FileType::text;
  item.bytes = QByteArrayLiteral("one");
  item.size = 3;
  // Two items, so that the first removal leaves one and must not start the cleanup. The second
  // removal uses index 0 again, because the remaining item has moved up.
  select({item, item});
  fixture.context->selectedSendingFiles->dispatch(RemoveSelectedFileAction{0});
  test::drainEvents();
  EXPECT_EQ(fixture.plugins.fileDialogs.cleared, 0) << "the selection is not empty yet";
  fixture.context->selectedSendingFiles->dispatch(RemoveSelectedFileAction{0});
  // The cleanup runs on after the dispatch returns, so the test waits for the gallery's count and
  // then compares the one of the file dialogs.
  ASSERT_TRUE(
      test::processEventsUntil([&] { return fixture.plugins.gallery.cacheCleared == 1; }, 5000));
  EXPECT_EQ(fixture.plugins.fileDialogs.cleared, 1);
  // The selection is empty already; clearing it once more still starts a cleanup, so both counts
  // go to 2.
  fixture.context->selectedSendingFiles->dispatch(ClearSelectionAction{});
  ASSERT_TRUE(
      test::processEventsUntil([&] { return fixture.plugins.gallery.cacheCleared == 2; }, 5000));
  EXPECT_EQ(fixture.plugins.fileDialogs.cleared, 2);

  QTemporaryDir temporary;
  QFile copy(temporary.filePath(QStringLiteral("picked copy.jpg")));
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
  copy.close();
  ASSERT_TRUE(QDir(temporary.path()).mkdir(QStringLiteral("kept folder")));
  fixture.plugins.fileDialogs.clearingFails = true;  // logged; the rest goes on
  // Linux comes first because it must leave the copy in place; the Android round then deletes the
  // same file. In the other order there would be nothing left for the Linux round to keep.
  for (const TargetPlatform platform : {TargetPlatform::Linux, TargetPlatform::Android}) {
    ClearCacheAction action{PlatformEnvironment{platform, {}}, temporary.path()};
    const auto done = std::make_shared<bool>(false);
    // The action and the flag are parameters by value and not captures: a coroutine copies its
    // parameters into its frame, while the captures would end with this temporary lambda, possibly
    // before the coroutine does.
    auto run = [](AppContext& context, ClearCacheAction action,
                  std::shared_ptr<bool> done) -> QCoro::Task<> {
      co_await action.reduce(context);
      *done = true;
    }(*fixture.context, action, done);
    ASSERT_TRUE(test::processEventsUntil([&] { return *done; }, 5000));
    EXPECT_EQ(QFileInfo::exists(copy.fileName()), platform == TargetPlatform::Linux);
    // The folder survives on both platforms: the phone's cleanup removes plain files and does not
    // touch directories.
    EXPECT_TRUE(QFileInfo(temporary.filePath(QStringLiteral("kept folder"))).isDir());
  }
  // Two rounds on top of the earlier 2. The file dialogs fail in both, and the gallery is still
  // asked each time.
  EXPECT_EQ(fixture.plugins.gallery.cacheCleared, 4);
}

TEST_F(SendScreensTest, TheFilePickerAddsWhatWasChosenAndReportsAFileItCannotRead) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("a.bin"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("abc");
  }
  showTab();
  struct Case {
    std::optional<QStringList> chosen;
    std::size_t added;
    bool notice;
  };
  // The selection is not emptied between the cases, so the number is the total so far: a cancelled
  // dialog gives 0, the file 1, the same file again still 1, and a missing file adds nothing but
  // opens the notice.
  const Case cases[] = {
      {std::nullopt, 0, false},
      {QStringList{file}, 1, false},
      {QStringList{file}, 1, false},  // the same file twice is added once
      {QStringList{dir.filePath(QStringLiteral("missing.bin"))}, 1, true},
  };
  for (const Case& c : cases) {
    auto* button = tab->findChild<QPushButton*>(QStringLiteral("picker-file"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("File"));
    QTest::mouseClick(button, Qt::LeftButton);
    // One request is open per round, so the answer below belongs to the press just made.
    ASSERT_EQ(fixture.plugins.fileDialogs.opened.size(), 1u);
    fixture.plugins.fileDialogs.answer(c.chosen);
    test::drainEvents();
    ASSERT_TRUE(test::processEventsUntil([&] { return selection().size() == c.added; }, 5000));
    EXPECT_EQ(fixture.navigator().top()->name() == QStringLiteral("noPermissionDialog"), c.notice);
    // Closes the notice first, so that the check below looks at the page the picker was started
    // from.
    if (c.notice) fixture.navigator().maybePop();
    EXPECT_EQ(fixture.navigator().top()->name(), QStringLiteral("send"))
        << "the picker closes nothing";
  }
  EXPECT_EQ(tab->findChild<QPushButton*>(QStringLiteral("picker-text"))->text(),
            QStringLiteral("Text"));
  // A picked file carries the modification time the picker reports and no access time, so
  // none goes on the wire; picking it did not read it.
  ASSERT_EQ(selection().size(), 1u);
  const CrossFile& picked = selection().front();
  EXPECT_EQ(picked.name, QStringLiteral("a.bin"));
  EXPECT_EQ(picked.lastModified, QFileInfo(file).lastModified());
  EXPECT_FALSE(picked.lastAccessed.has_value());
}

TEST_F(SendScreensTest, OnMacOsTheTopOfTheScreenDragsTheWindowAndLeavesItsButtonsFree) {
  fixture.showRoot(QSize(500, 800));
  for (const TargetPlatform platform :
       {TargetPlatform::MacOS, TargetPlatform::Linux, TargetPlatform::Windows}) {
    SCOPED_TRACE(static_cast<int>(platform));
    // Set before the screen is built, since its constructor decides whether there is a strip, and
    // undone at the end of each round.
    const ScopedPlatformOverride scope(PlatformEnvironment{platform, {}});
    fixture.plugins.windowFrame.drags.clear();
    auto* screen = new SendTab(*fixture.context);
    fixture.navigator().push(
        std::make_unique<ScreenRoute>(QStringLiteral("send"), RouteKind::page, screen),
        PageTransition::none);
    test::drainEvents();
    auto* strip = screen->findChild<QWidget*>(QStringLiteral("windowDragStrip"));
    if (platform != TargetPlatform::MacOS) {
      EXPECT_EQ(strip, nullptr);
      fixture.navigator().maybePop();
      continue;
    }
    ASSERT_NE(strip, nullptr);
    // The strip spans the full width, is 50 high and starts at the origin of the screen. The mask
    // test below relies on that origin, as it uses a point in the screen's coordinates as one in
    // the strip's.
    EXPECT_EQ(strip->geometry(), QRect(0, 0, screen->width(), 50));
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(fixture.plugins.windowFrame.drags.size(), 1u);
    EXPECT_EQ(fixture.plugins.windowFrame.drags.front(), strip);
    for (auto* button : screen->findChildren<QAbstractButton*>()) {
      // Asks whether the button would show within this screen, so buttons of hidden parts are left
      // out.
      if (!button->isVisibleTo(screen)) continue;
      const QPoint centre = button->mapTo(screen, button->rect().center());
      if (strip->geometry().contains(centre)) {
        // The mask has to leave a gap over a button whose centre lies in the strip's area;
        // otherwise a press meant for the button would drag the window.
        EXPECT_FALSE(strip->mask().contains(centre));
      }
    }
    fixture.navigator().maybePop();
  }
}

TEST_F(SendScreensTest, OnAPhoneTheMediaPickerAddsTheChosenPicturesAndVideos) {
  QTemporaryDir dir;
  // Writes a file of the given size and returns its path, so that the sizes expected below can be
  // traced to the disk.
  auto fileOf = [&](const char* name, int size) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(size, 'm'));
    return path;
  };
  const std::vector<plugins::MediaAsset> chosen{
      {QStringLiteral("asset-1"), QStringLiteral("IMG_0001.JPG"), false, fileOf("1.jpg", 10)},
      {QStringLiteral("asset-2"), QStringLiteral("clip.mp4"), true, fileOf("2.mp4", 20)}};
  // Comes before showTab, because the screen offers its pickers according to the platform.
  const ScopedPlatformOverride android(PlatformEnvironment{TargetPlatform::Android, {}});
  showTab();
  auto* media = tab->findChild<QPushButton*>(QStringLiteral("picker-media"));
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->text(), QStringLiteral("Media"));
  QTest::mouseClick(media, Qt::LeftButton);
  ASSERT_EQ(fixture.plugins.gallery.pickings.size(), 1u);
  EXPECT_EQ(fixture.plugins.gallery.pickings.front().request.maxAssets, 999);
  EXPECT_EQ(fixture.plugins.gallery.pickings.front().request.texts.value(QStringLiteral("confirm")),
            QStringLiteral("Confirm"));
  // No value stands for a cancelled pick, as with the file dialog, and must leave the selection
  // empty.
  fixture.plugins.gallery.answer(std::nullopt);
  test::drainEvents();
  EXPECT_TRUE(selection().empty()) << "a cancelled pick adds nothing";

  QTest::mouseClick(media, Qt::LeftButton);
  fixture.plugins.gallery.answer(chosen);
  ASSERT_TRUE(test::processEventsUntil([&] { return selection().size() == 2; }, 5000));
  // The name is that of the asset and not that of the file, which is called 1.jpg. The size of 10
  // is not among the asset's values here, so it has to come from the file itself.
  EXPECT_EQ(selection()[0].name, QStringLiteral("IMG_0001.JPG"));
  EXPECT_EQ(selection()[0].fileType, FileType::image);
  EXPECT_EQ(selection()[0].asset, QStringLiteral("asset-1"));
  EXPECT_EQ(selection()[0].size, 10);
  // The kind follows the asset's flag, which is true for the second one.
  EXPECT_EQ(selection()[1].fileType, FileType::video);
  EXPECT_EQ(selection()[1].path, chosen[1].filePath);
  EXPECT_TRUE(selection()[1].lastModified.has_value());

  // Laid over the Android override until the end of the test. The picker is called directly here,
  // with the screen that was built for the phone still open.
  const ScopedPlatformOverride desktop(PlatformEnvironment{TargetPlatform::Linux, {}});
  static_cast<void>(
      pickFile(*fixture.context, PickFileAction{FilePickerOption::media, tab.data()}));
  test::drainEvents();
  EXPECT_TRUE(fixture.plugins.gallery.pickings.empty()) << "desktops have no media library";
}

}  // namespace
}  // namespace bryndle
