/*
 * Drives the settings screen with clicks, keys and direct controller calls, and checks that a
 * change reaches the settings state, the persisted values and the text on the screen. Most tests
 * build the tab with showTab() over the fixture's services, so values that the first read should
 * find are set before that call. Stored changes then come back to the rows through the settings
 * service. Much of this work is asynchronous, so the tests finish tasks, drain events or wait on a
 * condition before they compare. The theme test opens the page from the whole root instead,
 * because it checks that the page survives a change of theme.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>

#include "core/answer_channel.h"
#include "pages/settings_dialogs.h"
#include "pages/settings_tab.h"
#include "pages/settings_tab_fixture.h"
#include "provider/settings_service.h"

namespace bryndle {
namespace {

using namespace bryndle::test;

TEST_F(SettingsTabTest, TheThreeCardsShowTheirRowsInOrderWithTheStoredValues) {
  // The alias contains markup on purpose: the row must show the tags as characters, which is why
  // the text format is checked as well.
  finishTask(fixture.context->settings->setAlias(QStringLiteral("Desk <b>one</b>")));
  setStoredPort(53317);
  showTab();
  const std::pair<const char*, QStringList> cards[] = {
      {"networkSettingsCard", {"Server", "Device Alias", "Port", "HTTPS Encryption"}},
      {"privacyAndTermsCard", {"Privacy Policy", "Terms of Service"}},
  };
  for (const auto& [card, titles] : cards) {
    QStringList shown;
    // findChildren() walks the object tree in the order of the children, so this compares the
    // order in which the rows sit in the tree, not their positions on the screen.
    for (auto* row : inTab(card)->findChildren<SettingsListTile*>())
      shown << row->titleLabel()->text();
    EXPECT_EQ(shown, titles) << card;
  }
  EXPECT_EQ(subtitle("serverTile"), QStringLiteral("Offline"));
  EXPECT_EQ(subtitle("aliasTile"), QStringLiteral("Desk <b>one</b>"));
  EXPECT_EQ(tile("aliasTile")->subtitleLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(subtitle("portTile"), QStringLiteral("53317"));
  EXPECT_EQ(subtitle("httpsTile"), QStringLiteral("Enabled"));
  EXPECT_TRUE(inTab<SettingsSwitch>("httpsSwitch")->isChecked());
  EXPECT_TRUE(tile("privacyPolicyTile")->subtitleLabel()->isHidden());
  EXPECT_EQ(inTab<QLabel>("appLogo")->size(), QSize(80, 80));
}

TEST_F(SettingsTabTest, TheVersionLineShowsTheFallbackUntilTheVersionIsKnownAndWhenReadingFails) {
  const struct {
    bool fails;
    const char* shownAfter;
  } cases[] = {{false, "Version 2.4.0 (77)"}, {true, "Version 1.0.32.20"}};
  for (const auto& c : cases) {
    // The channel holds the version back until the test resolves it, which makes the time before
    // the answer observable. The lambda keeps a copy, so resolving the outer channel has to wake
    // the copy.
    AnswerChannel<bool> release;
    NewSettingsTab::Options options;
    const bool fails = c.fails;
    // A coroutine lambda reads its captures from the lambda object and not from the coroutine's
    // frame, so the callable has to stay alive until the version has been delivered.
    options.version = [release, fails]() mutable -> QCoro::Task<QString> {
      co_await release.wait();
      if (fails) throw std::runtime_error("no package information");
      co_return QStringLiteral("2.4.0 (77)");
    };
    showTab(std::move(options));
    // showTab() has already waited for the first read while the version is still pending, so that
    // read must not depend on the version.
    EXPECT_EQ(inTab<QLabel>("versionText")->text(), QStringLiteral("Version 1.0.32.20"));
    release.resolve(true);
    drainEvents();
    // When reading fails the exception stays inside the screen and the line keeps the fallback,
    // 1.0.32.20.
    EXPECT_EQ(inTab<QLabel>("versionText")->text(), QString::fromLatin1(c.shownAfter)) << c.fails;
  }
}

TEST_F(SettingsTabTest, SubtitlesFollowTheStoredSettingsAndTheServerRowFollowsTheServer) {
  setStoredPort(unusedPort());
  showTab();
  ASSERT_TRUE(fixture.context->server->startServerFromSettings());
  EXPECT_EQ(subtitle("serverTile"), QStringLiteral("Online"));
  // The port is remembered here, because after 40001 is stored the settings no longer tell where
  // the server runs.
  const int running = fixture.context->server->state()->port;
  // A change of the settings shows at once, although the server keeps its values until it
  // is started again.
  finishTask(fixture.context->settings->setAlias(QStringLiteral("Renamed")));
  setStoredPort(40001);
  EXPECT_EQ(subtitle("aliasTile"), QStringLiteral("Renamed"));
  EXPECT_EQ(subtitle("portTile"), QStringLiteral("40001"));
  EXPECT_EQ(fixture.context->server->state()->port, running);
  fixture.context->server->stopServer();
  EXPECT_EQ(subtitle("serverTile"), QStringLiteral("Offline"));
}

TEST_F(SettingsTabTest, EveryWholeNumberTypedAsThePortIsStoredAndOtherTextIsNot) {
  setStoredPort(53317);
  showTab();
  std::vector<int> stored;
  QObject watcher;
  // Records the port at each reported change, so a case can check the whole sequence of stored
  // values and not just the last one.
  fixture.context->settings->watch(
      &watcher, [&](const SettingsState& state) { stored.push_back(state.port); });
  // Each key is a change of its own: 8080 stores 8, 80, 808 and 8080, while 80a stops after 80
  // because the full text is no whole number. The cases run on one store, and the last one leaves
  // the 80 that is checked after the loop.
  const struct {
    const char* typed;
    std::vector<int> stores;
  } cases[] = {
      {"8080", {8, 80, 808, 8080}},
      {"80a", {8, 80}},
      // No range check: the server start maps an unusable port to its default.
      {"0", {0}},
      {"-", {}},
      {"80", {8, 80}},
  };
  for (const auto& c : cases) {
    stored.clear();
    QTest::mouseClick(tile("portTile"), Qt::LeftButton);
    topDialog("portDialog");
    EXPECT_EQ(inTop<QLabel>("portWarningText")->text(),
              QStringLiteral("Multiple devices need to use the same port number to work properly"));
    auto* input = inTop<QLineEdit>("portInput");
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->alignment().testFlag(Qt::AlignHCenter));
    input->selectAll();
    QTest::keyClick(input, Qt::Key_Backspace);
    // Cleared a second time, so that anything stored while the field was being emptied does not
    // count as typed.
    stored.clear();
    QTest::keyClicks(input, QString::fromLatin1(c.typed));
    drainEvents();
    EXPECT_EQ(stored, c.stores) << c.typed;
    // Text that was not stored stays in the field as typed; the input is not put back to the last
    // good port.
    EXPECT_EQ(input->text(), QString::fromLatin1(c.typed));
    // No line of its own says why a text was not stored.
    EXPECT_EQ(inTop<QLabel>("portRefusal"), nullptr);
    inTop("closeButton")->click();
  }
  // The last usable port typed is in the file, and the other settings are as they were.
  EXPECT_EQ(fixture.context->persistence->getPort(), 80);
  EXPECT_TRUE(fixture.context->persistence->isHttps());
  EXPECT_EQ(subtitle("portTile"), QStringLiteral("80"));
}

TEST_F(SettingsTabTest, TheAliasIsStoredAsTypedAndTheButtonsFillIt) {
  showTab();
  QTest::mouseClick(tile("aliasTile"), Qt::LeftButton);
  topDialog("aliasDialog");
  // Two dialogs lie on each other here: pressing the field in the alias dialog opens the input
  // dialog. inTop() searches the top route only, so from here on it finds the input and the
  // buttons of the second one.
  auto* field = inTop<TextFieldWithActions>("aliasField");
  ASSERT_NE(field, nullptr);
  field->click();
  topDialog("textFieldInputDialog");
  EXPECT_EQ(inTop<QLabel>("dialogTitle")->text(), QStringLiteral("Device Alias"));
  auto* input = inTop<QLineEdit>("textFieldInput");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->text(), fixture.context->settings->state().alias);

  // The first case keeps its outer spaces and its markup, so nothing is trimmed or escaped on the
  // way to the store. The second types nothing after the field is emptied, and the empty text is
  // stored too. The third takes the machine's host name from a button.
  const struct {
    const char* button;  // empty: type the text
    QString typed;
    QString stored;
  } cases[] = {
      {"", QStringLiteral(" Kitchen <i>PC</i> "), QStringLiteral(" Kitchen <i>PC</i> ")},
      {"", QString(), QString()},
      {"useSystemNameButton", {}, QSysInfo::machineHostName()},
  };
  for (const auto& c : cases) {
    if (*c.button) {
      inTop<QAbstractButton>(c.button)->click();
    } else {
      input->selectAll();
      QTest::keyClick(input, Qt::Key_Backspace);
      QTest::keyClicks(input, c.typed);
    }
    // The state is waited for first; persistence, the input and the row are compared only once the
    // new alias has arrived.
    ASSERT_TRUE(processEventsUntil(
        [&] { return fixture.context->settings->state().alias == c.stored; }, kWaitMs))
        << c.button << c.typed.toStdString();
    EXPECT_EQ(fixture.context->persistence->getAlias(), c.stored);
    EXPECT_EQ(input->text(), c.stored);
    EXPECT_EQ(subtitle("aliasTile"), c.stored);
  }
  // The random alias cannot be known beforehand, so the test waits for any alias that differs from
  // the last one.
  const QString before = fixture.context->settings->state().alias;
  inTop<QAbstractButton>("generateRandomButton")->click();
  ASSERT_TRUE(processEventsUntil([&] { return fixture.context->settings->state().alias != before; },
                                 kWaitMs));
  EXPECT_EQ(input->text(), fixture.context->settings->state().alias);

  // Enter closes the input; the field then shows the alias.
  QTest::keyClick(input, Qt::Key_Return);
  // Finding the alias dialog on top again is the check that the input dialog has closed.
  topDialog("aliasDialog");
  EXPECT_EQ(tab->controller()->state().aliasController->text(),
            fixture.context->settings->state().alias);
}

TEST_F(SettingsTabTest, SwitchingHttpsOffShowsTheNoticeAndNeitherWayTouchesTheRunningServer) {
  showTab();
  ASSERT_TRUE(fixture.context->server->startServer(QStringLiteral("Desk"), true, 0));
  // A copy of the whole state, so that the comparison in the loop would notice a change of any
  // compared field and not only of the HTTPS one.
  const ServerState running = *fixture.context->server->state();
  auto* toggle = inTab<SettingsSwitch>("httpsSwitch");
  // The order counts: the setting is on at the start, so the first click turns it off and the
  // second turns it on again.
  const struct {
    bool https;
    const char* subtitle;
    bool notice;
  } cases[] = {{false, "Disabled", true}, {true, "Enabled", false}};
  for (const auto& c : cases) {
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil(
        [&] { return fixture.context->settings->state().https == c.https; }, kWaitMs));
    drainEvents();
    EXPECT_EQ(subtitle("httpsTile"), QString::fromLatin1(c.subtitle));
    EXPECT_EQ(toggle->isChecked(), c.https);
    EXPECT_EQ(fixture.context->persistence->isHttps(), c.https);
    EXPECT_EQ(fixture.routeNames().contains(QStringLiteral("encryptionDisabledNotice")), c.notice)
        << c.https;
    // The notice has to be closed before the next round, which expects no such route after
    // switching on.
    if (c.notice) inTop("closeButton")->click();
    EXPECT_EQ(*fixture.context->server->state(), running);
  }
  // Pressing the row beside the switch changes nothing.
  QTest::mouseClick(tile("httpsTile"), Qt::LeftButton, {}, QPoint(20, 20));
  drainEvents();
  EXPECT_TRUE(fixture.context->settings->state().https);
  EXPECT_EQ(fixture.routeNames().size(), 0);
}

TEST_F(SettingsTabTest, AFailedWriteOfTheSwitchGivesASnackbarAndKeepsTheSetting) {
  showTab();
  const QString folder = QFileInfo(locations.normalFile()).absolutePath();
  // The settings folder is replaced by a plain file of the same name, so the store can neither
  // write its file there nor create the folder again.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  writeFile(folder, "blocker");
  QTest::mouseClick(inTab<SettingsSwitch>("httpsSwitch"), Qt::LeftButton);
  ASSERT_TRUE(processEventsUntil([&] { return !fixture.snackbars.isEmpty(); }, kWaitMs));
  // Since the write failed, the state keeps HTTPS on, the switch goes back to it, and no notice
  // appears for a change that did not happen.
  EXPECT_TRUE(fixture.context->settings->state().https);
  EXPECT_TRUE(inTab<SettingsSwitch>("httpsSwitch")->isChecked());
  EXPECT_FALSE(fixture.routeNames().contains(QStringLiteral("encryptionDisabledNotice")));
  // Puts an empty folder back in place of the file, so that whatever still uses the path after the
  // test meets a folder.
  ASSERT_TRUE(QFile::remove(folder));
  ASSERT_TRUE(QDir().mkpath(folder));
}

TEST_F(SettingsTabTest, TheLinksOpenTheirPagesThroughTheUrlLauncher) {
  showTab();
  QTest::mouseClick(tile("privacyPolicyTile"), Qt::LeftButton);
  QTest::mouseClick(tile("termsOfServiceTile"), Qt::LeftButton);
  EXPECT_EQ(fixture.plugins.urlLauncher.launched,
            (QList<QUrl>{privacyPolicyUrl(), termsOfServiceUrl()}));
  EXPECT_EQ(fixture.routeNames().size(), 0);
  // From the keyboard: Enter on a focused row presses it.
  tile("privacyPolicyTile")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(tile("privacyPolicyTile"), Qt::Key_Return);
  // The launch after the key press may come later than the key event itself, so the third entry is
  // waited for.
  ASSERT_TRUE(processEventsUntil([&] { return fixture.plugins.urlLauncher.launched.size() == 3; },
                                 kWaitMs));
  EXPECT_EQ(fixture.plugins.urlLauncher.launched.last(), privacyPolicyUrl());
}

TEST_F(SettingsTabTest, OnATvThePortFieldIsAButtonWhoseDialogHoldsTheInput) {
  showTab();
  TextController text(QStringLiteral("53317"));
  QStringList changes;
  // The field is built directly, apart from the tab, with its last argument set to true. In this
  // form it has a button and no line edit of its own.
  TextFieldTv field(
      fixture.navigator(), *fixture.context->locale, QStringLiteral("Port"), text,
      [&](QString changed) { changes << changed; }, true);
  ASSERT_EQ(field.input(), nullptr);
  ASSERT_NE(field.button(), nullptr);
  EXPECT_EQ(field.button()->text(), QStringLiteral("53317"));
  field.button()->click();
  topDialog("textFieldInputDialog");
  EXPECT_EQ(inTop<QLabel>("dialogTitle")->text(), QStringLiteral("Port"));
  auto* input = inTop<QLineEdit>("textFieldInput");
  // The selected text is replaced by the first key, so 53317 turns into 8 and then 80, with no
  // empty text reported in between.
  input->selectAll();
  QTest::keyClicks(input, QStringLiteral("80"));
  EXPECT_EQ(changes, (QStringList{"8", "80"}));
  inTop("confirmButton")->click();
  EXPECT_FALSE(fixture.routeNames().contains(QStringLiteral("textFieldInputDialog")));
  EXPECT_EQ(field.button()->text(), QStringLiteral("80"));
}

TEST_F(SettingsTabTest, TheShellEntriesAreReadAtStartAndChangeOnlyWhenTheSystemAgrees) {
  // The fake's values are set before the tab is built, because the controller reads them during
  // its first read.
  shell->autoStart = true;
  shell->contextMenu = true;
  showTab();
  SettingsTabController& controller = *tab->controller();
  EXPECT_TRUE(controller.state().autoStart);
  EXPECT_FALSE(controller.state().autoStartLaunchHidden);
  EXPECT_TRUE(controller.state().showInContextMenu);

  // One toggle, the answer the system gives to it, the call expected and the controller's three
  // values afterwards.
  struct Step {
    std::function<QCoro::Task<void>(SettingsTabController&)> run;
    bool answer;
    const char* call;  // empty: no call
    bool autoStart, hidden, contextMenu;
  };
  // The steps build on each other, so their order is fixed. A false answer leaves the values
  // alone: step 1 asks to disable auto start and it stays on. Step 2 succeeds, but the controller
  // still remembers hidden. With auto start off, step 3 makes no call and changes nothing, and
  // step 4 enables auto start again with the remembered hidden.
  const Step steps[] = {
      {[](SettingsTabController& c) { return c.onToggleAutoStartLaunchHidden(); }, true,
       "enableAutoStart(hidden)", true, true, true},
      {[](SettingsTabController& c) { return c.onToggleAutoStart(); }, false, "disableAutoStart",
       true, true, true},
      {[](SettingsTabController& c) { return c.onToggleAutoStart(); }, true, "disableAutoStart",
       false, true, true},
      {[](SettingsTabController& c) { return c.onToggleAutoStartLaunchHidden(); }, true, "", false,
       true, true},
      {[](SettingsTabController& c) { return c.onToggleAutoStart(); }, true,
       "enableAutoStart(hidden)", true, true, true},
      {[](SettingsTabController& c) { return c.onToggleShowInContextMenu(); }, false,
       "disableContextMenu", true, true, true},
      {[](SettingsTabController& c) { return c.onToggleShowInContextMenu(); }, true,
       "disableContextMenu", true, true, false},
      {[](SettingsTabController& c) { return c.onToggleShowInContextMenu(); }, true,
       "enableContextMenu", true, true, true},
  };
  int at = 0;
  for (const Step& step : steps) {
    shell->calls.clear();
    // The answer has to be set before the step runs, because the fake reads it during the call.
    shell->answer = step.answer;
    finishTask(step.run(controller));
    EXPECT_EQ(shell->calls,
              *step.call ? QStringList{QString::fromLatin1(step.call)} : QStringList{})
        << at;
    EXPECT_EQ(controller.state().autoStart, step.autoStart) << at;
    EXPECT_EQ(controller.state().autoStartLaunchHidden, step.hidden) << at;
    EXPECT_EQ(controller.state().showInContextMenu, step.contextMenu) << at;
    ++at;
  }
}

TEST_F(SettingsTabTest, TheOfferedColourModesFollowTheDynamicColours) {
  EXPECT_EQ(offeredColorModes(false),
            (std::vector<ColorMode>{ColorMode::skiffra, ColorMode::oled, ColorMode::yaru}));
  EXPECT_EQ(offeredColorModes(true), (std::vector<ColorMode>{ColorMode::system, ColorMode::skiffra,
                                                             ColorMode::oled, ColorMode::yaru}));
  // Each round replaces the window and the tab, so the modes are read from a newly built
  // controller. Dynamic colours add the system mode in front; the theme modes are the same in both
  // rounds.
  for (const bool dynamic : {false, true}) {
    NewSettingsTab::Dependencies given = dependencies();
    given.controller.dynamicColors = dynamic;
    showTab({}, std::move(given));
    EXPECT_EQ(tab->controller()->state().colorModes, offeredColorModes(dynamic));
    EXPECT_EQ(tab->controller()->state().themeModes,
              (std::vector<ThemeMode>{ThemeMode::system, ThemeMode::light, ThemeMode::dark}));
  }
}

// The whole root: the settings page opened from the home page, the theme applied in place.
TEST_F(SettingsTabTest, ThemeAndColourModesApplyInPlaceWithoutRecreatingThePage) {
  // This test uses the fixture's root window and not showTab(), so the screen is looked up on the
  // page and the tab member stays unset.
  fixture.showRoot(QSize(500, 600));
  QTest::mouseClick(fixture.window->findChild<QAbstractButton*>(QStringLiteral("settingsButton")),
                    Qt::LeftButton);
  // The route change is animated, and the routes and the page are examined only after it has
  // ended.
  ASSERT_TRUE(processEventsUntil([&] { return !fixture.navigator().isAnimating(); }, kWaitMs));
  ASSERT_EQ(fixture.routeNames(), (QStringList{"home", "settings"}));
  QWidget* page = fixture.navigator().top()->widget();
  auto* screen = page->findChild<NewSettingsTab*>(QStringLiteral("settingsTab"));
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return screen->controller()->initialReadDone(); }, kWaitMs));
  // A QPointer becomes null when its object is deleted, which the plain pointer could not show at
  // the end.
  QPointer<NewSettingsTab> alive(screen);
  const QColor lightWindow = QApplication::palette().color(QPalette::Window);

  finishTask(screen->controller()->onChangeColorMode(ColorMode::oled));
  EXPECT_EQ(fixture.context->settings->state().colorMode, ColorMode::oled);
  // Choosing the oled mode also sets the theme to dark, although only the colour mode was asked
  // for.
  EXPECT_EQ(fixture.context->settings->state().theme, ThemeMode::dark);
  EXPECT_NE(QApplication::palette().color(QPalette::Window), lightWindow);
  EXPECT_EQ(fixture.navigator().top()->widget(), page);

  finishTask(screen->controller()->onChangeColorMode(ColorMode::skiffra));
  // The theme is set back explicitly after leaving oled, and the window colour must then equal the
  // one noted at the start.
  finishTask(screen->controller()->onChangeTheme(screen, ThemeMode::light));
  EXPECT_EQ(fixture.context->settings->state().theme, ThemeMode::light);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), lightWindow);
  EXPECT_TRUE(alive);
  EXPECT_EQ(fixture.routeNames(), (QStringList{"home", "settings"}));
  // The same widget on top, together with the unchanged routes, shows that the page was restyled
  // and not built anew.
  EXPECT_EQ(fixture.navigator().top()->widget(), page);
}

}  // namespace
}  // namespace bryndle
