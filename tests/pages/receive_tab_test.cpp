/*
 * Checks what the receive screen shows about this device and about the files it has received, from
 * the shortening of names up to clicks on real widgets. The free functions for names and icons are
 * tested alone; the other tests mostly share a fixture that places the tab in a shown window.
 * Entries are dispatched to the history service, appear in the list, and a click on a row's
 * information button opens the options dialog through the fixture's navigator. Opening a file from
 * there ends at a fake launcher that records the call or refuses it. The tab works on plain
 * pointers to the services, so it has to be deleted before them.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTest>

#include "common/util/peer_text.h"
#include "config/screen_dependencies.h"
#include "dialogs/notice_dialogs.h"
#include "pages/receive_tab.h"
#include "provider/persistence_test_support.h"
#include "provider/receive_history_service.h"
#include "provider/settings_service.h"
#include "receive/receive_test_support.h"
#include "support/screen_fixture.h"

namespace bryndle {
namespace {

using namespace bryndle::test;

// The whole name is measured in characters: 20 stay as they are, while the longer ones here keep
// their first 15 characters, three dots and the extension. "a_thirty_character_name_x.jpeg"
// becomes "a_thirty_charac" + "..." + ".jpeg". A name with a short stem and a very long extension
// stays whole, as there is nothing in front of the dot to cut.
TEST(HistoryDisplayNameTest, LongNamesAreCutOnCharacterBoundaries) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
  QString eighteenEmoji;
  for (int i = 0; i < 18; ++i) eighteenEmoji += emoji;
  // left counts UTF-16 units, so 30 units are 15 emoji. A cut at 15 units would split the eighth
  // emoji in half.
  const QString fifteenEmoji = eighteenEmoji.left(30);
  const struct {
    QString name;
    QString shown;
  } cases[] = {
      {QStringLiteral("short.txt"), QStringLiteral("short.txt")},
      {QStringLiteral("exactly_twenty_c.txt"), QStringLiteral("exactly_twenty_c.txt")},
      {QStringLiteral("a_thirty_character_name_x.jpeg"), QStringLiteral("a_thirty_charac....jpeg")},
      {QStringLiteral("twentyfivecharacterslong"), QStringLiteral("twentyfivechara...")},
      {QStringLiteral("short.averyveryverylongextension"),
       QStringLiteral("short.averyveryverylongextension")},
      {QStringLiteral("many.dots.in.this.long.name.png"), QStringLiteral("many.dots.in.th....png")},
      {eighteenEmoji + QStringLiteral(".png"), fifteenEmoji + QStringLiteral("....png")},
      {QStringLiteral("<b>x</b>"), QStringLiteral("<b>x</b>")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(historyDisplayName(c.name), c.shown) << c.name.toStdString();
}

// Upper and lower case count alike, and just the part after the last dot is looked at: "a.tar.gz"
// is judged by "gz" and gets the general file icon, as does a name with no extension.
TEST(HistoryDisplayNameTest, TheIconFollowsTheExtension) {
  const std::pair<const char*, MaterialIcon> cases[] = {
      {"a.JPG", MaterialIcon::image},
      {"a.webp", MaterialIcon::image},
      {"a.mkv", MaterialIcon::videocam},
      {"a.flac", MaterialIcon::audiotrack},
      {"a.pdf", MaterialIcon::pictureAsPdf},
      {"a.docx", MaterialIcon::description},
      {"a.7z", MaterialIcon::archive},
      {"a.tar.gz", MaterialIcon::insertDriveFile},
      {"noextension", MaterialIcon::insertDriveFile},
  };
  for (const auto& [name, icon] : cases)
    EXPECT_EQ(historyFileLook(QString::fromLatin1(name)).icon, icon) << name;
}

// The receive screen over a real settings store, history and server, with fake plug-ins.
class ReceiveTabTest : public SettingsFolderFixture {
 protected:
  // The store is opened first because both services are built on it, and the tab comes last
  // because it takes their pointers. No server exists yet, so this tab is built with a null one.
  // The window is given a size and shown so that row rectangles and visibility checks have real
  // values.
  void SetUp() override {
    ASSERT_TRUE(files.isValid());
    persistence = open();
    settings = std::make_unique<SettingsService>(*persistence);
    history = makeReceiveHistoryService(*persistence);
    tab = new ReceiveTab(dependencies());
    window.setCentralWidget(tab);
    window.resize(500, 700);
    window.show();
  }
  // Taking the widget out of the window hands its ownership back, so the delete here is the single
  // one. The tab goes before the server it may point to. A test that has already deleted its tab
  // and set the pointer to null passes through without harm.
  void TearDown() override {
    window.takeCentralWidget();
    delete tab;
    server.reset();
  }
  // The services the screen names, the test's own, over the fixture's navigator and plug-ins.
  ReceiveTab::Dependencies dependencies() {
    // The pointers are read at the moment of the call. A tab built before startServer keeps its
    // null server, so a test that needs one must start the server and then build a new tab.
    return ReceiveTab::Dependencies{
        .locale = fixture.context->locale.get(),
        .settings = settings.get(),
        .server = server.get(),
        .localIp = nullptr,
        .receiveHistory = history.get(),
        .navigator = &fixture.navigator(),
        .urlLauncher = &fixture.plugins.urlLauncher,
        .showCannotOpen =
            [this](QString path) {
              static_cast<void>(
                  openCannotOpenFileDialog(dialogDependencies(*fixture.context), std::move(path)));
            },
    };
  }
  // The tab must exist and hold a label of this name, as the result of the lookup is used
  // unchecked.
  QString value(const char* name) const {
    return tab->findChild<QLabel*>(QString::fromLatin1(name))->text();
  }
  void addEntry(QString fileName, std::optional<QString> path) {
    // The file name doubles as the entry's id, so entries within one test need different names.
    // The 2048 bytes are what the options dialog later shows as "2.0 KB".
    AddHistoryEntryAction action{.id = fileName,
                                 .fileName = fileName,
                                 .fileType = FileType::other,
                                 .path = std::move(path),
                                 .fileSize = 2048,
                                 .senderAlias = QStringLiteral("Peer"),
                                 .timestamp = QDateTime::currentDateTimeUtc()};
    // Waits for the dispatch to finish, so the entry is in the history when the helper returns.
    finishTask(history->dispatchAsync(std::move(action)));
  }
  void startServer(int port) {
    server = std::make_unique<ServerService>(testServerDependencies(progress, selection, saver));
    // A failed assertion leaves this helper but not the test that called it.
    ASSERT_TRUE(server->startServer(QStringLiteral("Receiver"), false, port));
  }
  // Clicks the information button of the first history row.
  void pressInfoOfFirstRow() {
    // At least one entry must have been added, or there is no first row to click.
    auto* list = tab->findChild<QListView*>(QStringLiteral("historyList"));
    const QRect row = list->visualRect(list->model()->index(0, 0));
    // The button is a rectangle worked out by the delegate, not a child widget, so it is hit by
    // position. The row is first narrowed by 4 pixels at the top and bottom to get the area the
    // delegate's calculation starts from.
    const QPoint button =
        ReceiveHistoryDelegate::infoButtonRect(row.adjusted(0, 4, 0, -4)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button);
  }

  // Members are destroyed from last to first, so the order matters: the window goes before the
  // services, and the services before the store they were built on.
  ScreenFixture fixture;
  std::unique_ptr<PersistenceService> persistence;
  std::unique_ptr<SettingsService> settings;
  std::unique_ptr<ReceiveHistoryService> history;
  QMainWindow window;
  // The window owns the tab while it is the central widget; TearDown takes it back.
  ReceiveTab* tab = nullptr;
  QTemporaryDir files;
  // This and the next two are handed to the server, and stand before it so that they outlive it.
  ProgressNotifier progress;
  SelectedReceivingFilesNotifier selection;
  FileSaver saver;
  std::unique_ptr<ServerService> server;
};

TEST(ReceiveTabBackgroundTest, ThePictureBehindTheScreenIsAVectorAsset) {
  QSvgRenderer picture(QStringLiteral(":/img/bg_full_screen.svg"));
  EXPECT_TRUE(picture.isValid());
  // An SVG without a usable size would still parse, so the size is checked as well.
  EXPECT_FALSE(picture.defaultSize().isEmpty());
}

TEST_F(ReceiveTabTest, WithoutServerOrNetworkTheCardShowsTheAliasSettingOfflineAndADash) {
  EXPECT_EQ(value("deviceNameValue"), settings->state().alias);
  EXPECT_EQ(value("ipValue"), QStringLiteral("Offline"));
  EXPECT_EQ(value("portValue"), QStringLiteral("-"));
  EXPECT_TRUE(tab->findChild<QWidget*>(QStringLiteral("historyEmpty"))->isVisible());
  EXPECT_EQ(value("historyEmptyText"), QStringLiteral("No receive history"));
  // The tab is not rebuilt here: the label has to follow the change of the setting by itself.
  finishTask(settings->setAlias(QStringLiteral("Renamed")));
  EXPECT_EQ(value("deviceNameValue"), QStringLiteral("Renamed"));
}

TEST_F(ReceiveTabTest, TheHistoryUpdatesLiveAndAMissingFileGivesTheSnackbar) {
  // The path lies in the temporary folder, but no file is written there, which is what makes the
  // entry's file missing.
  addEntry(QStringLiteral("<b>x</b>"), files.filePath(QStringLiteral("gone.txt")));
  auto* list = tab->findChild<QListView*>(QStringLiteral("historyList"));
  ASSERT_TRUE(list->isVisible());
  ASSERT_EQ(list->model()->rowCount(), 1);
  EXPECT_EQ(list->model()->index(0, 0).data().toString(),
            displayPeerText(QStringLiteral("<b>x</b>")));

  pressInfoOfFirstRow();
  ASSERT_EQ(fixture.routeNames().last(), QStringLiteral("fileOptions"));
  auto* dialog = fixture.navigator().top()->widget();
  auto* name = dialog->findChild<QLabel*>(QStringLiteral("fileOptionsName"));
  EXPECT_EQ(name->text(),
            QStringLiteral("File Name: ") + displayPeerText(QStringLiteral("<b>x</b>")));
  // Plain text format keeps the tags in the peer's file name as characters instead of rendering
  // them.
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("fileOptionsSize"))->text(),
            QStringLiteral("Size: 2.0 KB"));
  // Opening a missing file closes the dialog, starts no program and reports the loss in the
  // snackbar.
  dialog->findChild<QPushButton*>(QStringLiteral("fileOptionsOpen"))->click();
  EXPECT_FALSE(fixture.routeNames().contains(QStringLiteral("fileOptions")));
  EXPECT_TRUE(fixture.plugins.urlLauncher.launched.isEmpty());
  auto* snackbar = window.findChild<QLabel*>(QStringLiteral("snackbar"));
  ASSERT_NE(snackbar, nullptr);
  EXPECT_EQ(snackbar->text(), QStringLiteral("File not found or has been moved"));
}

// A name with hidden direction marks shows its real extension, isolated, in the list and in
// the dialog; the history keeps it as it came.
TEST_F(ReceiveTabTest, AHostileNameShowsItsRealExtensionIsolated) {
  // U+202E makes the text after it run from right to left, so "photo", the mark and "gnp.scr"
  // would be drawn as "photorcs.png", hiding that the file is an .scr.
  const QString longName = QString::fromUtf16(u"holiday-pictures-2024\u202egnp.scr");
  const QString shortName = QString::fromUtf16(u"photo\u202egnp.scr");
  addEntry(longName, std::nullopt);
  addEntry(shortName, std::nullopt);
  auto* list = tab->findChild<QListView*>(QStringLiteral("historyList"));
  ASSERT_EQ(list->model()->rowCount(), 2);
  // The newest entry comes first, so the short name, added second, is in row 0. U+2068 and U+2069
  // isolate the name from the text around it.
  EXPECT_EQ(list->model()->index(0, 0).data().toString(),
            QString::fromUtf16(u"\u2068photognp.scr\u2069"));
  // Shortened after the marks are gone: the extension kept is the real one.
  EXPECT_EQ(list->model()->index(1, 0).data().toString(),
            QString::fromUtf16(u"\u2068holiday-picture....scr\u2069"));
  // The tooltip is a second way for the name to reach the user, so the mark must be gone there
  // too.
  EXPECT_FALSE(list->model()->index(0, 0).data(Qt::ToolTipRole).toString().contains(QChar(0x202E)));
  EXPECT_EQ(history->state().front().fileName, shortName);

  pressInfoOfFirstRow();
  ASSERT_EQ(fixture.routeNames().last(), QStringLiteral("fileOptions"));
  auto* name =
      fixture.navigator().top()->widget()->findChild<QLabel*>(QStringLiteral("fileOptionsName"));
  EXPECT_EQ(name->text(), QString::fromUtf16(u"File Name: \u2068photognp.scr\u2069"));
}

// In a URL a # starts the fragment. If the path were parsed as URL text it would end at "my ", so
// the launched URL is turned back into a local path and compared with the whole original.
TEST_F(ReceiveTabTest, AFileWhoseNameHoldsAHashAndSpacesOpensItself) {
  const QString path = files.filePath(QStringLiteral("my #1 photo.png"));
  // The file has to exist, or the tab would report it as missing and launch nothing.
  writeFile(path, "png");
  addEntry(QStringLiteral("my #1 photo.png"), path);
  pressInfoOfFirstRow();
  fixture.navigator()
      .top()
      ->widget()
      ->findChild<QPushButton*>(QStringLiteral("fileOptionsOpen"))
      ->click();
  ASSERT_EQ(fixture.plugins.urlLauncher.launched.size(), 1);
  EXPECT_EQ(fixture.plugins.urlLauncher.launched.front().toLocalFile(), path);
}

TEST_F(ReceiveTabTest, AFileTheSystemCannotOpenGetsTheCannotOpenDialog) {
  const QString path = files.filePath(QStringLiteral("report.odt"));
  writeFile(path, "odt");
  addEntry(QStringLiteral("report.odt"), path);
  // The fake launcher now reports failure. With the file present on disk, this separates "no
  // program opens it" from "the file is gone".
  fixture.plugins.urlLauncher.succeeds = false;
  pressInfoOfFirstRow();
  fixture.navigator()
      .top()
      ->widget()
      ->findChild<QPushButton*>(QStringLiteral("fileOptionsOpen"))
      ->click();
  ASSERT_EQ(fixture.routeNames().last(), QStringLiteral("cannotOpenFileDialog"));
  auto* content =
      fixture.navigator().top()->widget()->findChild<QLabel*>(QStringLiteral("dialogContent"));
  // The file is there: no program took it, and the dialog says so instead of asking whether
  // it moved.
  EXPECT_EQ(content->text(),
            QStringLiteral("No program on this device can open \"%1\".").arg(path));
}

TEST_F(ReceiveTabTest, TheCardFollowsTheRunningServer) {
  // The tab from SetUp was built with a null server, so it is replaced by one built after the
  // server has started.
  delete tab;
  // Port 0 lets the system pick a free port, which is why the expected number is read from the
  // server's state below.
  startServer(0);
  tab = new ReceiveTab(dependencies());
  window.setCentralWidget(tab);
  EXPECT_EQ(value("deviceNameValue"), QStringLiteral("Receiver"));
  const int port = server->state()->port;
  EXPECT_EQ(value("portValue"), QString::number(port));
  // The server object lives on but has stopped, so the card must go back to the alias from the
  // settings and the dash.
  server->stopServer();
  EXPECT_EQ(value("portValue"), QStringLiteral("-"));
  EXPECT_EQ(value("deviceNameValue"), settings->state().alias);
  window.takeCentralWidget();
  delete tab;
  // Without this, TearDown would delete the same tab a second time.
  tab = nullptr;
}

}  // namespace
}  // namespace bryndle
