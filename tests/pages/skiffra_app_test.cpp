/*
 * Drives the app's root widget through a real window and simulated key presses, and checks what
 * the keyboard and the application state do to routes, tabs and services. Each test starts from a
 * fixture that holds the navigator, fake plugins, shown snackbars and service context; show()
 * builds the window, and the test then changes a fake, sends a key and reads the state back. Table
 * tests reuse one window for their rows, so every row first undoes what the one before it left.
 * Paste runs through the event loop, so its results are read only after events are processed.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "config/shortcut_watcher.h"
#include "pages/home_page.h"
#include "provider/network/local_ip_service.h"
#include "support/pictures.h"
#include "support/screen_fixture.h"
#include "util/platform.h"

namespace bryndle {
namespace {

class SkiffraAppTest : public ::testing::Test {
 protected:
  // The two callbacks replace the real exit and close, so a shortcut that fires only raises a
  // counter of this test object and the test process goes on. They capture this, so the counters
  // must be there as long as the window can call them.
  SkiffraApp* show() {
    SkiffraApp::Options options;
    options.exitApp = [this] { ++exits_; };
    options.closeWindow = [this] { ++closes_; };
    SkiffraApp* root = fixture_.showRoot(QSize(500, 600), std::move(options));
    // The home page has the keyboard, as in a real window.
    fixture_.navigator().top()->widget()->setFocus();
    return root;
  }

  QWidget* topPage() { return fixture_.navigator().top()->widget(); }

  // The label is the whole page. It has no key handling of its own that matters here, so what a
  // key does to the stack comes from the app, and without a transition there is no animation to
  // wait for.
  void pushPage(const QString& name) {
    fixture_.navigator().push(
        std::make_unique<ScreenRoute>(name, RouteKind::page, new QLabel(name)),
        PageTransition::none);
  }

  test::ScreenFixture fixture_;
  int exits_ = 0;
  int closes_ = 0;
};

TEST_F(SkiffraAppTest, TheFirstPageIsTheHomePageWithTheAppStartFlag) {
  SkiffraApp* root = show();
  ASSERT_EQ(fixture_.routeNames(), QStringList{QStringLiteral("home")});
  auto* home = qobject_cast<HomePage*>(topPage());
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(home->appStart());
  EXPECT_EQ(home->initialTab(), HomeTab::receive);
  EXPECT_EQ(root->title(), QStringLiteral("Skiffra"));
}

// In the table, pagesAbove counts the pages pushed over home. With two of them the stack is home,
// page1, page2, and one Esc must leave home, page1. The intercepting row keeps its page, because
// the interceptor takes the place of the pop and only counts.
TEST_F(SkiffraAppTest, EscPopsTheTopRouteWhereTheRouteAllowsIt) {
  struct Case {
    const char* name;
    int pagesAbove;
    bool intercepting;
    QStringList expectStack;
    int expectIntercepted;
  };
  const Case cases[] = {
      {"on the first page nothing happens", 0, false, {QStringLiteral("home")}, 0},
      {"a page above goes", 1, false, {QStringLiteral("home")}, 0},
      {"two pages above: only the top goes",
       2,
       false,
       {QStringLiteral("home"), QStringLiteral("page1")},
       0},
      {"an intercepting page runs its leave handling",
       1,
       true,
       {QStringLiteral("home"), QStringLiteral("page1")},
       1},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Back to home before each row, since a row can leave a page behind: the third ends with page1
    // still on the stack.
    fixture_.navigator().popUntil(fixture_.navigator().first());
    int intercepted = 0;
    for (int i = 1; i <= c.pagesAbove; ++i) pushPage(QStringLiteral("page%1").arg(i));
    if (c.intercepting) fixture_.navigator().top()->setLeaveInterceptor([&] { ++intercepted; });
    QTest::keyClick(topPage(), Qt::Key_Escape);
    EXPECT_EQ(fixture_.routeNames(), c.expectStack);
    EXPECT_EQ(intercepted, c.expectIntercepted);
  }
}

TEST_F(SkiffraAppTest, AnOpenDialogTakesEscFirst) {
  show();
  pushPage(QStringLiteral("send"));
  auto* dialog = new QDialog;
  auto* field = new QLineEdit(dialog);
  fixture_.navigator().push(
      std::make_unique<ScreenRoute>(QStringLiteral("pin"), RouteKind::dialog, dialog));
  // The push must have shown the dialog, or Esc would not be tested against an open one.
  ASSERT_TRUE(dialog->isVisible());
  QTest::keyClick(field, Qt::Key_Escape);
  // The dialog closed itself; the page below it stays.
  EXPECT_EQ(fixture_.routeNames(), (QStringList{QStringLiteral("home"), QStringLiteral("send")}));
}

// The clipboard holds a text that would be taken if the page below got the key, so an empty
// selection means the paste was held back and not that there was nothing to paste. The button has
// no use for Ctrl+V itself, which makes it a key the dialog leaves unhandled.
TEST_F(SkiffraAppTest, AnOpenDialogKeepsAPasteFromThePageBelow) {
  show();
  fixture_.plugins.clipboard.content = {QStringLiteral("hello"), std::nullopt, {}};
  // Set to zero after show(), so that only reads caused by the key press count.
  fixture_.plugins.clipboard.reads = 0;
  auto* dialog = new QDialog;
  auto* button = new QPushButton(QStringLiteral("Close"), dialog);
  fixture_.navigator().push(
      std::make_unique<ScreenRoute>(QStringLiteral("errorDialog"), RouteKind::dialog, dialog));
  button->setFocus();
  QTest::keyClick(button, Qt::Key_V, Qt::ControlModifier);
  // A paste might be queued and not run inside the key press. Without this the checks below could
  // pass before a wrong read had happened.
  test::drainEvents();
  EXPECT_EQ(fixture_.plugins.clipboard.reads, 0);
  EXPECT_TRUE(fixture_.context->selectedSendingFiles->state().empty());
  EXPECT_EQ(fixture_.routeNames(),
            (QStringList{QStringLiteral("home"), QStringLiteral("errorDialog")}));
}

// Each row gives the clipboard's content and what must follow: how often it is read, the kinds of
// files selected, the snackbars and the tab. The row with a focused field expects zero reads,
// because the field handles the key itself and the app's clipboard plugin is not asked.
TEST_F(SkiffraAppTest, PasteFillsTheSelectionAndTheSendTabButYieldsToAFocusedField) {
  struct Case {
    const char* name;
    plugins::ClipboardContent clipboard;
    bool focusField;
    int expectReads;
    QStringList expectNames;
    QStringList expectSnackbars;
    HomeTab expectTab;
  };
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  // Really encoded bytes, shared by the two rows with an image; the row that also has a text must
  // ignore them.
  const plugins::ClipboardImage image{test::encodedPicture(picture, "PNG"),
                                      QStringLiteral("image/png")};
  const Case cases[] = {
      {"a text becomes one message",
       {QStringLiteral("hello"), std::nullopt, {}},
       false,
       1,
       {QStringLiteral("message")},
       {},
       HomeTab::send},
      {"a text wins over an image",
       {QStringLiteral("hello"), image, {}},
       false,
       1,
       {QStringLiteral("message")},
       {},
       HomeTab::send},
      {"an image becomes a png",
       {std::nullopt, image, {}},
       false,
       1,
       {QStringLiteral("png")},
       {},
       HomeTab::send},
      {"an empty clipboard says so on the current page",
       {},
       false,
       1,
       {},
       {QStringLiteral("No items in Clipboard.")},
       HomeTab::send},
      {"a focused text field pastes into itself",
       {QStringLiteral("hello"), std::nullopt, {}},
       true,
       0,
       {},
       {},
       HomeTab::receive},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one context. Without these resets a row would also see the last one's files
    // and snackbars, and the final row, which expects the receive tab, would start on the send tab
    // where the rows before it ended.
    fixture_.context->selectedSendingFiles->dispatch(ClearSelectionAction{});
    fixture_.context->homePageController.dispatch(ResetToHomeAction{});
    fixture_.snackbars.clear();
    fixture_.plugins.clipboard.content = c.clipboard;
    fixture_.plugins.clipboard.reads = 0;
    QLineEdit* field = nullptr;
    if (c.focusField) {
      field = new QLineEdit(topPage());
      field->show();
      field->setFocus();
    }
    // The cast gives both branches of the conditional one type. The key goes to the field if there
    // is one, otherwise to the home page.
    QWidget* target = field ? static_cast<QWidget*>(field) : topPage();
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    // For the rows that end on the send tab this waits for the paste to get there. For the focused
    // field the expected tab is already the current one, so the wait ends at once and the drain
    // after it gives a wrong paste its chance to show.
    test::processEventsUntil(
        [&] { return fixture_.context->homePageController.state().currentTab == c.expectTab; },
        3000);
    test::drainEvents();
    EXPECT_EQ(fixture_.plugins.clipboard.reads, c.expectReads);
    // File names are reduced to a kind, so the table does not depend on the full names: one ending
    // in ".txt" counts as a message, any other by what follows its last dot, so "a.png" gives
    // "png".
    QStringList kinds;
    for (const CrossFile& item : fixture_.context->selectedSendingFiles->state())
      kinds << (item.name.endsWith(QStringLiteral(".txt")) ? QStringLiteral("message")
                                                           : item.name.section(u'.', -1));
    EXPECT_EQ(kinds, c.expectNames);
    EXPECT_EQ(fixture_.snackbars, c.expectSnackbars);
    EXPECT_EQ(fixture_.context->homePageController.state().currentTab, c.expectTab);
    // Nothing on screen changes.
    EXPECT_EQ(fixture_.routeNames(), QStringList{QStringLiteral("home")});
    // Deleting the field also takes it out of its parent page, so the page does not delete it
    // again and the next row has no field in the way. For the other rows it is null, which delete
    // accepts.
    delete field;
  }
}

// One window serves every platform in the table, so the shortcut has to be chosen when the key
// arrives, not when the window is built. The rows that expect nothing matter as much as the
// others: Ctrl+Q ends the program on Linux alone.
TEST_F(SkiffraAppTest, EachPlatformHasItsOwnShortcuts) {
  struct Case {
    const char* name;
    TargetPlatform platform;
    int key;
    Qt::KeyboardModifiers modifiers;
    int expectExits;
    int expectCloses;
  };
  const Case cases[] = {
      {"Ctrl+Q on Linux ends the program", TargetPlatform::Linux, Qt::Key_Q, Qt::ControlModifier, 1,
       0},
      {"Ctrl+Q on Windows does nothing", TargetPlatform::Windows, Qt::Key_Q, Qt::ControlModifier, 0,
       0},
      {"Ctrl+Q on macOS does nothing", TargetPlatform::MacOS, Qt::Key_Q, Qt::ControlModifier, 0, 0},
      {"Meta+W on macOS closes the window", TargetPlatform::MacOS, Qt::Key_W, Qt::MetaModifier, 0,
       1},
      {"Meta+W on Linux does nothing", TargetPlatform::Linux, Qt::Key_W, Qt::MetaModifier, 0, 0},
      {"Meta+W on Windows does nothing", TargetPlatform::Windows, Qt::Key_W, Qt::MetaModifier, 0,
       0},
      {"a plain Q does nothing", TargetPlatform::Linux, Qt::Key_Q, Qt::NoModifier, 0, 0},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one pass of the loop, so each row's platform is gone before the next is set.
    ScopedPlatformOverride platform(PlatformEnvironment{c.platform, QStringLiteral("x11")});
    // The first row leaves exits_ at 1, which would fail the next row if it stayed.
    exits_ = 0;
    closes_ = 0;
    QTest::keyClick(topPage(), static_cast<Qt::Key>(c.key), c.modifiers);
    EXPECT_EQ(exits_, c.expectExits);
    EXPECT_EQ(closes_, c.expectCloses);
  }
}

// Asks the mapping function directly, with no window. Modifiers must match exactly: Ctrl+V pastes,
// but Ctrl+Shift+V gives no intent, and neither does Shift+Esc. An empty optional stands for a key
// that is no shortcut.
TEST_F(SkiffraAppTest, TheIntentTableOfEveryPlatform) {
  using enum ShortcutIntent;
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    TargetPlatform platform;
    std::optional<ShortcutIntent> expected;
  };
  const Case cases[] = {
      {Qt::Key_Select, Qt::NoModifier, TargetPlatform::Android, activate},
      {Qt::Key_Escape, Qt::NoModifier, TargetPlatform::Windows, popPage},
      {Qt::Key_Escape, Qt::ShiftModifier, TargetPlatform::Windows, std::nullopt},
      {Qt::Key_V, Qt::ControlModifier, TargetPlatform::Windows, paste},
      {Qt::Key_V, Qt::MetaModifier, TargetPlatform::Linux, paste},
      {Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, TargetPlatform::Linux, std::nullopt},
      {Qt::Key_Q, Qt::ControlModifier, TargetPlatform::Linux, exitApp},
      {Qt::Key_W, Qt::MetaModifier, TargetPlatform::MacOS, closeWindow},
      {Qt::Key_W, Qt::ControlModifier, TargetPlatform::MacOS, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shortcutIntentFor(c.key, c.modifiers, c.platform), c.expected) << c.key;
}

// The steps share one flag and depend on their order. W before Super_L is stale only in the fourth
// step, because Meta came first in the third and set the flag; in the first two steps the flag is
// still false and nothing is stale. The last step shows that Super_R in first place does not count
// as Meta.
TEST_F(SkiffraAppTest, TheMetaKeyCheckTrustsTheKeyboardUntilAMetaKeyWasOnceFirst) {
  struct Step {
    std::vector<int> pressed;
    bool expectStale;
    bool expectFlag;
  };
  const Step steps[] = {
      {{Qt::Key_W}, false, false},
      {{Qt::Key_Shift, Qt::Key_Meta}, false, false},
      {{Qt::Key_Meta, Qt::Key_W}, false, true},  // sets the flag, still not stale
      {{Qt::Key_W, Qt::Key_Super_L}, true, true},
      {{Qt::Key_Meta, Qt::Key_W}, false, true},
      {{Qt::Key_Super_R}, true, true},
  };
  bool flag = false;
  for (const Step& step : steps) {
    // The call must come before the flag is compared, since the call is what sets it.
    EXPECT_EQ(metaKeyIsStale(step.pressed, flag), step.expectStale);
    EXPECT_EQ(flag, step.expectFlag);
  }
}

// Leaves out the exit callback that show() would set, so the app's own way to end is used.
TEST_F(SkiffraAppTest, WithoutAnInjectedExitCtrlQEndsTheEventLoopWithCodeZero) {
  ScopedPlatformOverride platform(
      PlatformEnvironment{TargetPlatform::Linux, QStringLiteral("x11")});
  fixture_.showRoot();
  QWidget* page = topPage();
  QEventLoop loop;
  // The key must be pressed while the loop runs, so it is queued and sent from inside exec().
  QTimer::singleShot(0, page, [page] { QTest::keyClick(page, Qt::Key_Q, Qt::ControlModifier); });
  // Bounded: a loop that Ctrl+Q did not end stops with code 7 after ten seconds.
  QTimer::singleShot(10000, &loop, [&loop] { loop.exit(7); });
  EXPECT_EQ(loop.exec(), 0);
}

TEST_F(SkiffraAppTest, LifecycleStatesAsQtGivesThemAndResumedReReadsTheAddresses) {
  struct Case {
    Qt::ApplicationState qt;
    AppLifecycleState expected;
  };
  const Case cases[] = {{Qt::ApplicationActive, AppLifecycleState::resumed},
                        {Qt::ApplicationInactive, AppLifecycleState::inactive},
                        {Qt::ApplicationHidden, AppLifecycleState::hidden},
                        {Qt::ApplicationSuspended, AppLifecycleState::paused}};
  for (const Case& c : cases) EXPECT_EQ(lifecycleStateOf(c.qt), c.expected);

  // Counts how often the addresses are read. list() is const in the interface, so the counter is
  // mutable.
  class CountingInterfaces final : public NetworkInterfaceLister {
   public:
    QList<NetworkInterface> list() const override {
      ++reads;
      return {};
    }
    mutable int reads = 0;
  };
  class NoWifi final : public WifiAddressSource {
   public:
    std::optional<QString> wifiAddress() const override { return std::nullopt; }
  };
  CountingInterfaces interfaces;
  NoWifi wifi;
  // Put in place before show(), so that the app works with this service from its start. It holds
  // plain pointers to the two locals above.
  fixture_.context->localIp = std::make_unique<LocalIpService>(
      LocalIpSources{&interfaces, &wifi, [] { return InterfaceFilter{}; }}, nullptr);
  SkiffraApp* root = show();
  test::drainEvents();
  // Reads made at start-up are over by now; later checks compare with this number and not with
  // zero.
  const int before = interfaces.reads;
  root->onLifecycleChange(AppLifecycleState::inactive);
  test::drainEvents();
  EXPECT_EQ(interfaces.reads, before);
  // Also when nothing changed.
  Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(test::processEventsUntil([&] { return interfaces.reads > before; }, 5000));
  // The fixture outlives this function but interfaces and wifi do not, so the service that points
  // to them has to go here. The window goes first, so that nothing on screen is left to use the
  // service.
  fixture_.window.reset();
  fixture_.context->localIp.reset();
}

}  // namespace
}  // namespace bryndle
