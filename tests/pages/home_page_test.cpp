/*
 * These tests drive the home page inside a real window from a screen fixture with fake plugins:
 * they resize it, drop URLs on it and click its controls, then read the widgets, the names on the
 * route stack and what the fakes recorded. Each widget test first calls showHome, which builds the
 * window with the home page as the bottom route. A drop runs through the fake drop target and is
 * over once the page emits dropHandled, so its effects on the selection and the routes may be
 * checked only after that. Width classes and the tab controller are tested without a window.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include "pages/home_action_card.h"
#include "pages/home_page.h"
#include "pages/mobile_home_layout.h"
#include "support/screen_fixture.h"

namespace bryndle {
namespace {

class HomePageTest : public ::testing::Test {
 protected:
  // Puts a plain label in place of the send tab, so a test can recognise the opened screen by its
  // object name. It has to be set before showHome, while no page has been built. A fatal failure
  // here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(files_.isValid());
    fixture_.context->pageRoutes->sendTab = [] {
      auto* screen = new QLabel(QStringLiteral("send screen"));
      screen->setObjectName(QStringLiteral("sendScreen"));
      return screen;
    };
  }

  // The height stays at 600 because the layout cases differ by width. EXPECT is used since ASSERT
  // works only in functions returning void, so on a wrong page type the caller gets null.
  HomePage* showHome(int width) {
    fixture_.showRoot(QSize(width, 600));
    auto* home = qobject_cast<HomePage*>(fixture_.navigator().first()->widget());
    EXPECT_NE(home, nullptr);
    return home;
  }

  // Creates the parent folders first, because QFile does not make them: "album/sub/y.txt" needs
  // album/sub to exist. The returned path is absolute if the temporary folder's path is.
  QString writeFile(const QString& relative) {
    const QString path = files_.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
    return path;
  }

  // Sorted, so that comparisons do not depend on the order in which the files of a folder were
  // found.
  QStringList selectedNames() const {
    QStringList names;
    for (const CrossFile& file : fixture_.context->selectedSendingFiles->state())
      names << file.name;
    names.sort();
    return names;
  }

  // Drops the URLs on the page as the desktop does and waits until the drop was handled.
  void drop(HomePage* home, QList<QUrl> urls) {
    bool handled = false;
    // Connected before the drop, so a drop that is handled at once, inside the call below, is
    // noticed too.
    const auto connection = QObject::connect(home, &HomePage::dropHandled, [&] { handled = true; });
    fixture_.plugins.dropTarget.drop(home, std::move(urls));
    ASSERT_TRUE(test::processEventsUntil([&] { return handled; }, 10000));
    QObject::disconnect(connection);
  }

  // Declared before the fixture and therefore destroyed after it: the files outlive the screens
  // that may refer to them.
  QTemporaryDir files_;
  test::ScreenFixture fixture_;
};

TEST_F(HomePageTest, WidthClassesFollowTheBreakpoints) {
  struct Case {
    int width;
    WidthClass expected;
  };
  // Both sides of each breakpoint are probed, and a breakpoint belongs to the wider class: 699 is
  // mobile and 700 between, 799 is between and 800 desktop.
  const Case cases[] = {{400, WidthClass::mobile},  {699, WidthClass::mobile},
                        {700, WidthClass::between}, {799, WidthClass::between},
                        {800, WidthClass::desktop}, {1400, WidthClass::desktop}};
  for (const Case& c : cases) EXPECT_EQ(widthClassOf(c.width), c.expected) << c.width;
}

TEST_F(HomePageTest, OverlayAndDragStripFollowTheWidthOnEveryResize) {
  struct Case {
    int width;
    bool overlayWhileDragging;
    bool strip;
  };
  // Resizing up and back down across both breakpoints.
  const Case cases[] = {{699, false, false}, {700, true, false}, {799, true, false},
                        {800, true, true},   {1000, true, true}, {750, true, false},
                        {500, false, false}};
  HomePage* home = showHome(cases[0].width);
  ASSERT_NE(home, nullptr);
  // Both widgets are looked up once and used for every width, so the page has to show and hide
  // them rather than build them anew on a resize.
  auto* overlay = home->findChild<QWidget*>(QStringLiteral("dragOverlay"));
  auto* strip = home->findChild<QWidget*>(QStringLiteral("windowDragStrip"));
  ASSERT_NE(overlay, nullptr);
  ASSERT_NE(strip, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    fixture_.window->resize(c.width, 600);
    // The resize reaches the page through the event loop; without this the checks could still see
    // the previous width's layout.
    test::drainEvents();
    ASSERT_EQ(home->width(), c.width);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(strip->isVisible(), c.strip);
    // A drag enters and leaves without a drop. The page counts as dragging at every width, even at
    // 500 where the overlay stays hidden, so the flag and the overlay are checked separately.
    fixture_.plugins.dropTarget.enter(home);
    EXPECT_TRUE(home->isDragging());
    EXPECT_EQ(overlay->isVisible(), c.overlayWhileDragging);
    fixture_.plugins.dropTarget.leave(home);
    EXPECT_FALSE(home->isDragging());
    EXPECT_FALSE(overlay->isVisible());
  }
  auto* text = overlay->findChild<QLabel*>(QStringLiteral("dragOverlayText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("Place items to share."));
}

TEST_F(HomePageTest, TheDragStripMovesTheWindowAndLeavesTheSettingsButtonFree) {
  HomePage* home = showHome(1000);
  auto* strip = home->findChild<QWidget*>(QStringLiteral("windowDragStrip"));
  auto* button = home->findChild<QToolButton*>(QStringLiteral("settingsButton"));
  ASSERT_TRUE(strip && button);
  EXPECT_EQ(strip->height(), 40);
  EXPECT_EQ(strip->width(), 1000);

  QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(200, 20));
  QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(200, 20));
  // One press and release inside the strip, at x 200 and y 20, starts exactly one window drag. The
  // count is taken again at the end to show that the button starts none.
  ASSERT_EQ(fixture_.plugins.windowFrame.drags.size(), 1u);

  // A press on the button reaches the button, not the strip.
  const QPoint onButton = button->mapTo(home, button->rect().center());
  ASSERT_LT(onButton.y(), 40) << "the button lies under the strip";
  // QTest sends a click straight to the widget it is given, so the click below would succeed even
  // if the strip covered the button. Asking the page which child lies at that point is what proves
  // the stacking order.
  EXPECT_EQ(home->childAt(onButton), button);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(fixture_.routeNames(),
            (QStringList{QStringLiteral("home"), QStringLiteral("settings")}));
  EXPECT_EQ(fixture_.plugins.windowFrame.drags.size(), 1u);
}

TEST_F(HomePageTest, DropsAddLocalFilesOnlyAndOpenTheSendScreenWhenSomethingWasAdded) {
  const QString file = writeFile(QStringLiteral("a.txt"));
  writeFile(QStringLiteral("album/x.jpg"));
  writeFile(QStringLiteral("album/sub/y.txt"));
  const QString folder = files_.filePath(QStringLiteral("album"));
  const QString gone = files_.filePath(QStringLiteral("gone.txt"));
  const QUrl web(QStringLiteral("https://example.com/a.txt"));
  struct Case {
    const char* name;
    QList<QUrl> urls;
    QStringList expectSelected;
    bool expectSendScreen;
  };
  // Names inside a dropped folder start with the folder's own name, as in "album/x.jpg". The lists
  // of expected names are written in sorted order, to match selectedNames.
  const Case cases[] = {
      {"one file", {QUrl::fromLocalFile(file)}, {QStringLiteral("a.txt")}, true},
      {"one folder, its files named relative to it",
       {QUrl::fromLocalFile(folder)},
       {QStringLiteral("album/sub/y.txt"), QStringLiteral("album/x.jpg")},
       true},
      {"a folder among files leaves the selection as it was",
       {QUrl::fromLocalFile(file), QUrl::fromLocalFile(folder)},
       {},
       false},
      {"web links add nothing", {web}, {}, false},
      {"a file that vanished adds nothing", {QUrl::fromLocalFile(gone)}, {}, false},
      {"a web link beside a file: only the file",
       {web, QUrl::fromLocalFile(file)},
       {QStringLiteral("a.txt")},
       true},
  };
  // A narrow window still takes drops.
  HomePage* home = showHome(600);
  // All cases share one page, so each begins with an empty selection and the home route alone.
  // Otherwise the two files of the folder case would still be selected in the next one, which
  // expects none, and its send route would still be on the stack.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture_.context->selectedSendingFiles->dispatch(ClearSelectionAction{});
    fixture_.navigator().popUntil(fixture_.navigator().first());
    drop(home, c.urls);
    EXPECT_EQ(selectedNames(), c.expectSelected);
    EXPECT_FALSE(home->isDragging());
    // The send screen is pushed above home when something was added; when nothing was, the stack
    // stays as it is.
    const QStringList expectRoutes =
        c.expectSendScreen ? QStringList{QStringLiteral("home"), QStringLiteral("send")}
                           : QStringList{QStringLiteral("home")};
    EXPECT_EQ(fixture_.routeNames(), expectRoutes);
    if (c.expectSendScreen) {
      ASSERT_NE(fixture_.navigator().top()->widget(), nullptr);
      EXPECT_EQ(fixture_.navigator().top()->widget()->objectName(), QStringLiteral("sendScreen"));
    }
  }
}

TEST_F(HomePageTest, HeaderAndCardsOpenTheirPagesAndTheBackArrowReturns) {
  HomePage* home = showHome(500);
  auto* title = home->findChild<QLabel*>(QStringLiteral("homeTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("Bryndle"));
  EXPECT_EQ(home->findChild<QWidget*>(QStringLiteral("homeHeader"))->height(), 56);
  struct Case {
    const char* control;
    const char* route;
    const char* title;
  };
  const Case cases[] = {{"settingsButton", "settings", "Settings"},
                        {"sendCard", "mobileSend", "Send Files"},
                        {"receiveCard", "mobileReceive", "Receive Files"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    auto* control = home->findChild<QAbstractButton*>(QString::fromLatin1(c.control));
    ASSERT_NE(control, nullptr);
    // The settings button is no card, so the cast gives null for it and the height is checked for
    // the two cards only.
    if (auto* card = qobject_cast<HomeActionCard*>(control)) {
      EXPECT_EQ(card->height(), 240);
    }
    QTest::mouseClick(control, Qt::LeftButton);
    // Fatal on a mismatch, because the lines below look for a title and a back button on the page
    // that should now be on top.
    ASSERT_EQ(fixture_.routeNames(),
              (QStringList{QStringLiteral("home"), QString::fromLatin1(c.route)}));
    QWidget* page = fixture_.navigator().top()->widget();
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("appBarTitle"))->text(),
              QString::fromLatin1(c.title));
    // Going back is part of the test and also prepares the next case, whose control sits on the
    // home page and whose expected stack starts from home alone.
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
    EXPECT_EQ(fixture_.routeNames(), QStringList{QStringLiteral("home")});
  }
  auto* send = home->findChild<HomeActionCard*>(QStringLiteral("sendCard"));
  EXPECT_EQ(
      send->description(),
      QStringLiteral("Share images, videos, music, documents and other files across platforms"));
  auto* receive = home->findChild<HomeActionCard*>(QStringLiteral("receiveCard"));
  EXPECT_EQ(
      receive->description(),
      QStringLiteral("Accept images, videos, music, documents and other files from other devices"));
}

TEST_F(HomePageTest, EveryHomePageRunsThePostStartSequenceOnceWithItsOwnFlag) {
  showHome(500);
  // The sequence runs some time after the page is shown, so the test waits for its record. Each
  // record holds the flag that run was given: true for the first page.
  ASSERT_TRUE(test::processEventsUntil([&] { return fixture_.postStarts.size() == 1; }, 5000));
  EXPECT_TRUE(fixture_.postStarts[0]);

  // A service puts a new home page in place of the stack: the flag is cleared.
  fixture_.context->receivePresenter->goHome();
  ASSERT_TRUE(test::processEventsUntil([&] { return fixture_.postStarts.size() == 2; }, 5000));
  EXPECT_FALSE(fixture_.postStarts[1]);
  EXPECT_EQ(fixture_.routeNames(), QStringList{QStringLiteral("home")});
  // Handles whatever events are still pending, so that a surplus run for either page would be
  // counted before the final check.
  test::drainEvents();
  EXPECT_EQ(fixture_.postStarts.size(), 2u);
}

TEST_F(HomePageTest, TheControllerKeepsATabThatOnlyItsActionsChange) {
  HomePageController controller;
  EXPECT_EQ(controller.state().currentTab, HomeTab::receive);
  // The state carries its own callbacks: calling changeTab on it changes the controller that holds
  // it. The state is fetched again after each call rather than kept, since a change may replace
  // it.
  controller.state().changeTab(HomeTab::send);
  EXPECT_EQ(controller.state().currentTab, HomeTab::send);
  controller.state().resetToHome();
  EXPECT_EQ(controller.state().currentTab, HomeTab::receive);
  // The same change through a dispatched action. It must alter the tab alone; a new state built
  // without the callbacks would leave changeTab empty and fail the check below.
  controller.dispatch(ChangeTabAction{HomeTab::send});
  EXPECT_EQ(controller.state().currentTab, HomeTab::send);
  EXPECT_TRUE(static_cast<bool>(controller.state().changeTab)) << "the callbacks stay";
  EXPECT_EQ(toString(HomeTab::send), QStringLiteral("HomeTab.send"));
  EXPECT_EQ(toString(HomeTab::receive), QStringLiteral("HomeTab.receive"));
}

}  // namespace
}  // namespace bryndle
