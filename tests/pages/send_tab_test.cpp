/*
 * Drives one send screen in a real window and checks what it shows, what it lets the user choose
 * and what it sends. The tests first put the screen up, then change the state behind it (devices,
 * selection, settings, local addresses), send it mouse, key, wheel or input method events, and
 * read the widgets back. Screen and state meet through the event loop, so a test lets events run,
 * or waits with a time limit, between a change and a check that depends on it. Sending is watched
 * through a callback that records its calls and, in two tests, holds each transfer open until the
 * test resolves it.
 */
#include "pages/send_screens_fixture.h"

namespace bryndle::test {
namespace {

// The cases run in turn on one screen, so each starts from what the one before left behind. That
// checks the button both ways: it has to go grey again when a condition is lost, not just light up
// when both are met.
TEST_F(SendScreensTest, SendIsEnabledOnlyWithItemsAndAChosenDevice) {
  SendTab* screen = showTab();
  addDevices({peer(QStringLiteral("10.0.0.2"), QStringLiteral("Desk"))});
  struct Case {
    bool items;
    bool chosen;
  };
  // The last case repeats the third but is reached from an enabled button: the items are emptied
  // while the device stays chosen, and that alone has to disable sending.
  const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}, {false, true}};
  for (const Case& c : cases) {
    // Two digits name the failing case: 10 is items without a device, 1 a device without items, 11
    // both.
    SCOPED_TRACE(c.items * 10 + c.chosen);
    select(c.items ? std::vector<CrossFile>{fileItem(QStringLiteral("a.pdf"), 10)}
                   : std::vector<CrossFile>{});
    // A click toggles the tile, so it is made only where the wanted state differs from the present
    // one. Over these cases that is a single click, in the third.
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
  // The lookup below goes through the top route, so the test stops here if the click did not open
  // the dialog.
  ASSERT_EQ(fixture.navigator().top()->name(), QStringLiteral("messageInputDialog"));
  auto* input = fixture.navigator().top()->widget()->findChild<QPlainTextEdit*>(
      QStringLiteral("messageInput"));
  ASSERT_NE(input, nullptr);
  input->setFocus();
  QTest::keyClicks(input, QStringLiteral("ab"));
  // A key that carries its text, as a keyboard layout with the letter sends it.
  for (const QString& text : {QStringLiteral("\u00e9"), QStringLiteral("\U0001F600")}) {
    // With an unknown key code the text is all that identifies the letter. The emoji lies outside
    // the 16-bit range and takes two QString units, which arrive together in one key press.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(input, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(input, &release);
  }
  // Committed by an input method, after a composition that showed on the way.
  QInputMethodEvent composing(QStringLiteral("e"), {});
  // This "e" is preedit text: it shows while composing but is not part of the document. It must be
  // replaced by the commit, so it is absent from the expected string.
  QApplication::sendEvent(input, &composing);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("\u00e9\U0001F600"));
  QApplication::sendEvent(input, &commit);
  const QString expected = QStringLiteral("ab\u00e9\U0001F600\u00e9\U0001F600");
  EXPECT_EQ(input->toPlainText(), expected);
  QTest::mouseClick(
      fixture.navigator().top()->widget()->findChild<QPushButton*>(QStringLiteral("confirmButton")),
      Qt::LeftButton);
  // The confirmed message reaches the selection through the event loop. The assertion also guards
  // the front() calls below against an empty selection.
  ASSERT_TRUE(test::processEventsUntil([&] { return selection().size() == 1u; }, 5000));
  EXPECT_EQ(selection().front().bytes, expected.toUtf8());
  EXPECT_EQ(selection().front().size, 2 + 2 + 4 + 2 + 4);
}

TEST_F(SendScreensTest, NothingScrollsSidewaysFromTheSmallestWindowUp) {
  SendTab* screen = showTab(QSize(400, 500));
  std::vector<CrossFile> items;
  for (int i = 0; i < 12; ++i) {
    items.push_back(fileItem(
        QStringLiteral("a rather long file name that no narrow window holds %1.pdf").arg(i),
        1000 + i));
  }
  // Both the item names and the device alias are longer than the narrow window, so each list would
  // need a sideways scroll if it did not shorten or wrap its text.
  select(items);
  addDevices({peer(QStringLiteral("10.0.0.2"),
                   QStringLiteral("A device with a long alias that wraps nowhere"))});
  auto* list = screen->findChild<QListView*>(QStringLiteral("selectedItemsList"));
  auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("sendTabScroll"));
  for (const QSize size : {QSize(400, 500), QSize(500, 600), QSize(1000, 700)}) {
    SCOPED_TRACE(size.width());
    fixture.window->resize(size);
    // The new size reaches the nested layouts through events; measuring before they have run would
    // read the geometry of the previous size.
    test::drainEvents();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    // visualRect() is in viewport coordinates, and QRect::right() is the last pixel inside: a row
    // filling a viewport 300 wide ends at 299. A row laid out wider than the viewport fails even
    // if the scroll bar hides it.
    EXPECT_LE(list->visualRect(list->model()->index(0, 0)).right(), list->viewport()->width());
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    // Checks the page's own width as well, since a page wider than its viewport would be cut off
    // at the right.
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
  // A widget counts as in view only when its whole rectangle lies inside the page's viewport; one
  // cut off at an edge does not.
  const auto inView = [&](QWidget* widget) {
    const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
    return scroll->viewport()->rect().contains(shown);
  };
  // A row is not a widget, so its rectangle is first taken in the list's viewport and then mapped
  // to the page's, where it is judged like a widget.
  const auto rowInView = [&](const QModelIndex& row) {
    const QRect rect = deviceList()->visualRect(row);
    const QRect shown(deviceList()->viewport()->mapTo(scroll->viewport(), rect.topLeft()),
                      rect.size());
    return scroll->viewport()->rect().contains(shown);
  };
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
  // At 400 high the box is at its floor of 150 and step 2 still shows, but the first device does
  // not fit. At 600 the box takes a height in between, and from 700 on it has its full 280, which
  // the extra room at 1000 does not increase.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.height());
    fixture.window->resize(c.window);
    test::drainEvents();
    // The previous case ended scrolled to the bottom, and the checks that follow are about what
    // shows without scrolling.
    scroll->verticalScrollBar()->setValue(0);
    test::drainEvents();
    if (c.boxHeight != 0) {
      EXPECT_EQ(box->height(), c.boxHeight);
    } else {
      // Both bounds are strict: at this height the box must have shrunk, yet not all the way to
      // its floor.
      EXPECT_GT(box->height(), 150);
      EXPECT_LT(box->height(), 280);
    }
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
  for (int i = 0; i < 12; ++i) items.push_back(fileItem(QStringLiteral("f%1.pdf").arg(i), 1000));
  select(items);
  addDevices({peer(QStringLiteral("10.0.0.2"), QStringLiteral("Desk")),
              peer(QStringLiteral("10.0.0.3"), QStringLiteral("Laptop"))});
  auto* list = screen->findChild<QListView*>(QStringLiteral("selectedItemsList"));
  QScrollBar* page =
      screen->findChild<QScrollArea*>(QStringLiteral("sendTabScroll"))->verticalScrollBar();
  QScrollBar* inner = list->verticalScrollBar();
  // Both ranges must be non-empty, or the handover from list to page could not be observed.
  ASSERT_GT(inner->maximum(), 0);
  ASSERT_GT(page->maximum(), 0);
  // Sends one wheel step down at the middle of the items list. The position is worked out anew on
  // each call, because the list moves in the window once the page scrolls.
  const auto wheelDown = [&] {
    // Where the window system delivers it: to the widget under the pointer.
    const QPoint global = list->viewport()->mapToGlobal(list->viewport()->rect().center());
    QWidget* under = fixture.window->childAt(fixture.window->mapFromGlobal(global));
    // If something else covered the list, the event would go to that widget and the test would no
    // longer be about the items.
    ASSERT_EQ(under, list->viewport());
    QWheelEvent wheel(under->mapFromGlobal(global), global, QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
  };
  // The limit of 100 steps ends the loop if the list never moves; the assertion after it then
  // fails instead of the test hanging.
  for (int step = 0; step < 100 && inner->value() < inner->maximum(); ++step) {
    wheelDown();
    // Checked after every step, including the one that brings the list to its end: that step must
    // not pass any remainder on to the page.
    ASSERT_EQ(page->value(), 0);
  }
  ASSERT_EQ(inner->value(), inner->maximum());
  wheelDown();
  EXPECT_GT(page->value(), 0);
}

TEST_F(SendScreensTest, ChosenDevicesAreSentToInListOrderOneAfterTheOtherThenTheChoiceEmpties) {
  SendTab* screen = showTab();
  // The same fingerprint (none) three times and one device without an address: each entry is
  // its own row, ticked alone, and the one without address is not sent to.
  Device noAddress = peer(QString(), QStringLiteral("Signal only"));
  noAddress.ip = std::nullopt;
  addDevices({peer(QStringLiteral("10.0.0.2"), QStringLiteral("<b>A</b>")),
              peer(QStringLiteral("10.0.0.3"), QStringLiteral("B")),
              peer(QStringLiteral("10.0.0.4"), QStringLiteral("C"))});
  NearbyDevicesState state = fixture.context->nearbyDevices->state();
  auto found = state.devices;
  // With no address to file it under, the device gets a key of its own, so it stands beside the
  // other three instead of replacing one.
  found.insertOrAssign(QStringLiteral("signal"), noAddress);
  fixture.context->nearbyDevices->setState(state.copyWith({.devices = found}));
  listCaughtUp();
  ASSERT_EQ(tiles().size(), 4);
  // The alias looks like markup but has to stay plain text: the row is looked up by the literal
  // characters, tags included.
  EXPECT_TRUE(tileOf(QStringLiteral("<b>A</b>")).isValid());
  EXPECT_EQ(tileOf(QStringLiteral("C")).data(NearbyDeviceListModel::SecondLineRole).toString(),
            QStringLiteral("10.0.0.4 \u2022 Linux"));

  std::vector<QString> sentTo;
  std::vector<std::vector<CrossFile>> sentItems;
  std::vector<AnswerChannel<bool>> transfers;
  // Each call records its arguments, then waits on a channel. The stored copy and the local one
  // share one answer, so resolving transfers[n] from the test ends transfer n and lets the press
  // go on to the next device.
  screen->setDeviceCallback([&](std::vector<CrossFile> items, Device device) -> QCoro::Task<> {
    sentTo.push_back(device.alias);
    sentItems.push_back(items);
    AnswerChannel<bool> done;
    transfers.push_back(done);
    co_await done.wait();
  });
  select({fileItem(QStringLiteral("a.pdf"), 10)});
  // C is clicked before A, yet A is sent to first below: the order comes from the list, not from
  // the clicks.
  clickTile(QStringLiteral("C"));
  clickTile(QStringLiteral("Signal only"));
  clickTile(QStringLiteral("<b>A</b>"));
  EXPECT_FALSE(isChosen(tileOf(QStringLiteral("B"))));
  // A device known only through a signalling server has no address: it cannot be ticked.
  EXPECT_FALSE(isChosen(tileOf(QStringLiteral("Signal only"))));
  EXPECT_EQ(screen->chosen().size(), 2);
  // The spy is set up before the press so that a signal sent early would still be counted.
  QSignalSpy finished(screen, &SendTab::pressFinished);
  QTest::mouseClick(sendButton(), Qt::LeftButton);
  ASSERT_TRUE(test::processEventsUntil([&] { return transfers.size() == 1; }, 5000));
  EXPECT_EQ(sentTo, (std::vector<QString>{"<b>A</b>"}));
  // The selection changes meanwhile; the press keeps what was selected at the press.
  select({fileItem(QStringLiteral("other.zip"), 99)});
  // A second press while one runs does nothing.
  QTest::mouseClick(sendButton(), Qt::LeftButton);
  // Gives a wrongly started second send the chance to show up before the count is taken.
  test::drainEvents();
  EXPECT_EQ(transfers.size(), 1u);
  transfers[0].resolve(true);
  ASSERT_TRUE(test::processEventsUntil([&] { return transfers.size() == 2; }, 5000));
  EXPECT_EQ(sentTo, (std::vector<QString>{"<b>A</b>", "C"}));
  // By now the selection holds other.zip, so finding a.pdf shows that the second transfer uses the
  // items held at the press.
  EXPECT_EQ(sentItems[1].front().name, QStringLiteral("a.pdf"));
  // Both devices have been started but C is still open; the press is finished only when its last
  // transfer ends.
  EXPECT_EQ(finished.count(), 0);
  transfers[1].resolve(true);
  ASSERT_TRUE(test::processEventsUntil([&] { return finished.count() == 1; }, 5000));
  EXPECT_TRUE(screen->chosen().isEmpty());
  // other.zip is still selected, so it is the emptied choice that disables the button here.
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
  // The choice is held as a set of fingerprints, which is why it can outlast the list entries
  // cleared next.
  EXPECT_EQ(screen->chosen(), QSet<QString>{QStringLiteral("FP-DESK")});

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
  // Returns at once, so the whole press runs through without the test having to release any
  // transfer.
  screen->setDeviceCallback([&](std::vector<CrossFile>, Device device) -> QCoro::Task<> {
    sentTo.push_back(device.ip.value_or(QString()));
    co_return;
  });
  QSignalSpy finished(screen, &SendTab::pressFinished);
  QTest::mouseClick(sendButton(), Qt::LeftButton);
  ASSERT_TRUE(test::processEventsUntil([&] { return finished.count() == 1; }, 5000));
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
  // Mutable because paint() is const. The test sets it back to zero before each repaint it
  // measures.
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
  // The view does not take ownership of a delegate set on it, so the list is made its parent and
  // deletes it.
  auto* counting = new CountingRowDelegate(deviceList());
  deviceList()->setItemDelegate(counting);
  // The screen's start has settled: a change is read on the next turn.
  listCaughtUp();
  QTest::qWait(NearbyDeviceListModel::kRefreshInterval.count() + 20);
  NearbyDevicesState state = fixture.context->nearbyDevices->state();
  auto found = state.devices;
  for (const Device& device : manyPeers(1000)) found.insertOrAssign(*device.ip, device);
  // All thousand arrive as one state change, so the turns counted next measure a single update of
  // the list.
  fixture.context->nearbyDevices->setState(state.copyWith({.devices = found}));
  // Counts event loop turns until the list is visible, has all its rows and has grown to its full
  // content height. The limit of 50 keeps a failure from hanging; the real demand is the 3 turns
  // checked afterwards.
  int turns = 0;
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
  // The window is 500 high, so the page's viewport is at most that. A page that holds the whole
  // list must therefore scroll by at least the list's height less 500.
  EXPECT_GE(scroll->verticalScrollBar()->maximum(), deviceList()->contentHeight() - 500);
  // The list itself has nothing to scroll: it is as tall as its content, and the page does all the
  // scrolling.
  EXPECT_EQ(deviceList()->verticalScrollBar()->maximum(), 0);

  // A whole repaint of the window draws the few cards in sight, not the thousand.
  const int pitch =
      DeviceRowDelegate::cardHeight(deviceList()->font()) + DeviceRowDelegate::kCardGap;
  // Taken in the coordinates of the scrolled page, so it can be used directly as a scroll bar
  // value that puts the list's top at the top of the view.
  const int listTop = deviceList()->mapTo(scroll->widget(), QPoint()).y();
  for (const int to :
       {listTop, listTop + deviceList()->height() / 2, scroll->verticalScrollBar()->maximum()}) {
    SCOPED_TRACE(to);
    scroll->verticalScrollBar()->setValue(to);
    // Reset after the scroll and just before repaint(), which paints at once, so the count belongs
    // to this one repaint.
    counting->painted = 0;
    fixture.window->repaint();
    EXPECT_GT(counting->painted, 0);
    // The whole cards that fit in 500 pixels, plus three for cards cut off at the edges and
    // rounding. With a pitch of 60, for example, that would allow 8 + 3 = 11.
    EXPECT_LE(counting->painted, 500 / pitch + 3);
  }

  // The last card is pressed where the page shows it, and it alone is chosen.
  test::drainEvents();
  clickTile(QStringLiteral("Peer 999"));
  EXPECT_EQ(screen->chosen(), QSet<QString>{QStringLiteral("fp-999")});
}

TEST_F(SendScreensTest, TheKeyboardMovesOverTheCardsAndChoosesAndThePageFollows) {
  SendTab* screen = showTab(QSize(400, 500));
  addDevices(manyPeers(40));
  ASSERT_EQ(tiles().size(), 40);
  auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("sendTabScroll"));
  DeviceListView* list = deviceList();
  list->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(list->hasFocus());
  // Fixes the starting row, so that one Down lands on row 1, the peer with fingerprint fp-1.
  list->setCurrentIndex(tiles().front());
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(screen->chosen(), QSet<QString>{QStringLiteral("fp-1")});
  // Return toggles the current card just as Space does: the card Space ticked is unticked again.
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(screen->chosen().isEmpty());
  // The end of the list: the page scrolls to the last card.
  QTest::keyClick(list, Qt::Key_End);
  EXPECT_EQ(list->currentIndex().row(), 39);
  const QRect last = list->visualRect(list->currentIndex());
  // The list is as tall as all its rows, so being current says nothing about being seen. The
  // card's bottom edge is mapped to the page's viewport to show that the page really followed.
  const QPoint shown = list->viewport()->mapTo(scroll->viewport(), last.bottomLeft());
  EXPECT_LE(shown.y(), scroll->viewport()->height());
  EXPECT_GE(shown.y(), 0);
  // A page key moves by what the page shows, not by the whole list.
  QTest::keyClick(list, Qt::Key_PageUp);
  // From row 39 the key must move up by at least 1 and at most 8 rows. A step measured by the
  // list's own height, which covers all 40 cards, would go far beyond that.
  EXPECT_GT(list->currentIndex().row(), 30);
  EXPECT_LT(list->currentIndex().row(), 39);
}

TEST_F(SendScreensTest, APressOutlivesItsScreen) {
  SendTab* screen = showTab();
  addDevices({peer(QStringLiteral("10.0.0.2"), QStringLiteral("A")),
              peer(QStringLiteral("10.0.0.3"), QStringLiteral("B"))});
  // The records are shared with the callback by value, so they stay valid for as long as any
  // transfer holds them, independent of the screen and of this function's locals.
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
        // deleteLater() only posts an event, which plain event processing from a test does not
        // deliver, so it is sent by hand. The wait ends when the fixture's guarded pointer to the
        // screen has become null; the local pointer must not be used after that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tab.isNull();
      },
      5000));
  (*transfers)[0].resolve(true);
  // B is sent to although the screen is already gone: the press carries on by itself with the
  // devices and items it started with.
  ASSERT_TRUE(test::processEventsUntil([&] { return transfers->size() == 2; }, 5000));
  EXPECT_EQ(*sentTo, (std::vector<QString>{"A", "B"}));
  (*transfers)[1].resolve(true);
  // Lets the released press run to its end inside the test instead of leaving it suspended at
  // teardown.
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
  // No address and the upper limit of three both keep the plain button; a fourth is the first to
  // bring the menu.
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
      // The entries must match in order as well as in content.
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
  // With animations on, either kind of scan spins the icon and it is never orange. With them off
  // nothing spins, and only a subnet scan turns it orange; a favorite scan leaves it unchanged.
  const Case cases[] = {
      {true, false, false, false, false}, {true, true, false, true, false},
      {true, false, true, true, false},   {false, true, false, false, false},
      {false, false, true, false, true},
  };
  for (const Case& c : cases) {
    // Three digits name the case: animations, favorite scan, subnet scan. 101 is a subnet scan
    // with animations on.
    SCOPED_TRACE(c.animations * 100 + c.favoriteScan * 10 + c.subnetScan);
    SettingsState settings = fixture.context->settings->state();
    settings.enableAnimations = c.animations;
    fixture.context->settings->setState(settings);
    NearbyDevicesState state = fixture.context->nearbyDevices->state();
    // Starts empty in each case and is always written to the state, so an address running in the
    // case before does not carry over.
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
  // Four addresses, because up to three give a plain button without a menu.
  setLocalIps({"10.0.0.1", "10.0.1.1", "10.0.2.1", "10.0.3.1"});
  NearbyDevicesState state = fixture.context->nearbyDevices->state();
  OrderedSet<QString> running;
  running.insert(QStringLiteral("10.0.1.1"));
  fixture.context->nearbyDevices->setState(state.copyWith({.runningIps = running}));
  test::drainEvents();
  ASSERT_TRUE(scan->usesMenu());
  EXPECT_EQ(scan->menuAngle(), 0.0);  // closed: nothing turns
  // popup() returns at once, unlike exec(), so the test can go on to watch the angle while the
  // menu is open.
  scan->addressMenu()->popup(scan->mapToGlobal(QPoint(0, 40)));
  ASSERT_TRUE(test::processEventsUntil([&] { return scan->menuAngle() > 0.0; }, 5000));
  // No events are processed between this read and hide(), so no further animation step comes
  // between them and the exact comparison below holds.
  const double turned = scan->menuAngle();
  scan->addressMenu()->hide();
  test::drainEvents();
  EXPECT_EQ(scan->menuAngle(), turned);  // stops with the menu
}

TEST_F(SendScreensTest, OnMacOsTheTopOfTheScreenDragsTheWindowAndLeavesItsButtonsFree) {
  fixture.showRoot(QSize(500, 800));
  for (const TargetPlatform platform :
       {TargetPlatform::MacOS, TargetPlatform::Linux, TargetPlatform::Windows}) {
    SCOPED_TRACE(static_cast<int>(platform));
    // Set before the screen is built, since the strip is either there or not from the start; it
    // ends with this pass of the loop.
    const ScopedPlatformOverride scope(PlatformEnvironment{platform, {}});
    fixture.plugins.windowFrame.drags.clear();
    auto* screen = new SendTab(tabDependencies());
    fixture.navigator().push(
        std::make_unique<ScreenRoute>(QStringLiteral("send"), RouteKind::page, screen),
        PageTransition::none);
    test::drainEvents();
    auto* strip = screen->findChild<QWidget*>(QStringLiteral("windowDragStrip"));
    if (platform != TargetPlatform::MacOS) {
      EXPECT_EQ(strip, nullptr);
      // The screen is popped on this path too, so the next platform starts from the root again.
      fixture.navigator().maybePop();
      continue;
    }
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->geometry(), QRect(0, 0, screen->width(), 50));
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(fixture.plugins.windowFrame.drags.size(), 1u);
    EXPECT_EQ(fixture.plugins.windowFrame.drags.front(), strip);
    // Buttons may lie beneath the strip. Wherever it covers the centre of a visible one, its mask
    // must have a gap there, so that the click reaches the button instead of dragging the window.
    for (auto* button : screen->findChildren<QAbstractButton*>()) {
      if (!button->isVisibleTo(screen)) continue;
      const QPoint centre = button->mapTo(screen, button->rect().center());
      if (strip->geometry().contains(centre)) {
        // The strip starts at (0, 0) of the screen, as checked above, so a point in screen
        // coordinates can be tested against its mask without mapping.
        EXPECT_FALSE(strip->mask().contains(centre));
      }
    }
    fixture.navigator().maybePop();
  }
}
}  // namespace
}  // namespace bryndle::test
