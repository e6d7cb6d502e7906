/*
 * Exercises choosing what to send: the selection card on the send tab, the page that edits the
 * selection, and the pickers for clipboard, files and media. Items enter through select() or
 * through a picker answered by the fixture's plugins, land in the selectedSendingFiles store, and
 * are read back with selection() or from the widgets that show them. Picker answers and dialog
 * results arrive through the event loop, so the tests drain events or wait for a condition before
 * they check. Tables of cases run in one fixture, so state carries from one case to the next
 * unless the loop resets it.
 */
#include "pages/send_screens_fixture.h"

namespace bryndle::test {
namespace {

TEST(SelectedItemKinds, TheLastExtensionNamesTheKind) {
  struct Case {
    const char* name;
    ItemKind kind;
  };
  // Matching ignores case, and only the part after the last dot counts: "backup.tar.gz" is judged
  // by "gz", which is no known archive here. A name without a dot is taken whole as the extension,
  // so "json" is text while "README" matches nothing and becomes other.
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
  // The three sizes add up to 6000 bytes, and 6000 / 1024 = 5.86, which the card rounds to one
  // decimal as 5.9 KB.
  select({fileItem(QStringLiteral("a"), 1000), fileItem(QStringLiteral("b"), 2000),
          fileItem(QStringLiteral("c"), 3000)});
  EXPECT_FALSE(noFiles->isVisible());
  EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("selectionFiles"))->text(),
            QStringLiteral("Files: 3"));
  EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("selectionSize"))->text(),
            QStringLiteral("Size: 5.9 KB"));
  EXPECT_EQ(screen->findChild<QListView*>(QStringLiteral("selectedItemsList"))->model()->rowCount(),
            3);
  // The edit button puts the selectedFiles page on top of the stack. It is popped again before the
  // clear button is clicked, so the card is back in front.
  QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("editSelectionButton")),
                    Qt::LeftButton);
  EXPECT_EQ(fixture.navigator().top()->name(), QStringLiteral("selectedFiles"));
  fixture.navigator().maybePop();
  QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("clearSelectionButton")),
                    Qt::LeftButton);
  EXPECT_TRUE(fixture.context->selectedSendingFiles->state().empty());
  EXPECT_TRUE(noFiles->isVisible());
}

// Adds to the send fixture a way to open the selected files page over a realistic stack, so that
// tests can see which routes remain after the page closes itself.
class SelectedFilesPageTest : public SendScreensTest {
 protected:
  SelectedFilesPage* showPage(std::vector<CrossFile> items) {
    select(std::move(items));
    // The window is built on the first call only. A test that loops over cases calls this again
    // and pushes onto the same navigator.
    if (!fixture.window) fixture.showRoot(QSize(500, 700));
    // An empty widget stands in for the send page. With it the stack reads home, send,
    // selectedFiles, and a page that closed only itself would leave "send" behind and be noticed.
    fixture.navigator().push(
        std::make_unique<ScreenRoute>(QStringLiteral("send"), RouteKind::page, new QWidget),
        PageTransition::none);
    auto* page = new SelectedFilesPage(selectedFilesDependencies());
    fixture.navigator().push(
        std::make_unique<ScreenRoute>(QStringLiteral("selectedFiles"), RouteKind::page, page),
        PageTransition::none);
    // Handles the events queued by showing the two routes before the caller measures or clicks
    // anything on the page.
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
  // Deleting one of two items leaves one, so the whole stack stays. Deleting the only item, or all
  // three at once, empties the selection and takes both upper pages away.
  const Case cases[] = {
      {1, "delete", {"home"}, 0},
      {2, "delete", {"home", "send", "selectedFiles"}, 1},
      {3, "deleteAll", {"home"}, 0},
  };
  for (const Case& c : cases) {
    // The trace joins the action and the item count, as in "delete2", which tells the two delete
    // cases apart.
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
      // The row's rectangle includes a gap of 4 pixels above and below the card. A row 60 pixels
      // high gives a card of 52, and the bin's place is worked out from the card, not from the
      // row.
      const QRect card = list->visualRect(list->model()->index(0, 0)).adjusted(0, 4, 0, -4);
      // visualRect() answers in viewport coordinates, so the click must go to the viewport and not
      // to the list itself.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        SelectedFileCardDelegate::deleteRect(card).center());
    }
    // The store changes first and the pages close as a result, so the events are drained once more
    // before the routes are compared.
    ASSERT_TRUE(test::processEventsUntil([&] { return selection().size() == c.left; }, 5000));
    test::drainEvents();
    EXPECT_EQ(fixture.routeNames(), c.routes);
    // Back to home alone, because the next case compares the full stack and pushes its own pages
    // again.
    fixture.navigator().popUntil(fixture.navigator().first());
    test::drainEvents();
  }
}

TEST_F(SelectedFilesPageTest, MessagesShowOnOneLineAndAreEditedWhereTheyStand) {
  SelectedFilesPage* page =
      showPage({fileItem(QStringLiteral("a.bin"), 1), messageItem(QStringLiteral("two\nlines")),
                fileItem(QStringLiteral("c.bin"), 1)});
  // The title puts a message in quotes and shows its line break as a space. The stored text keeps
  // the break, which the dialog shows below.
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
  // The new text reaches the store some time after the click. value_or keeps the condition false,
  // instead of failing, if the item has no bytes.
  ASSERT_TRUE(test::processEventsUntil(
      [&] { return QString::fromUtf8(selection()[1].bytes.value_or("")) == "new text"; }, 5000));
  EXPECT_EQ(selection().size(), 3u);
  EXPECT_EQ(selection()[0].name, QStringLiteral("a.bin"));

  // The message is removed elsewhere while its dialog is open: the answer changes nothing.
  page->editItem(1);
  ASSERT_EQ(fixture.navigator().top()->name(), QStringLiteral("messageInputDialog"));
  // With the message gone, c.bin moves from index 1 to index 1 of a shorter list: a.bin, c.bin. An
  // answer applied blindly to index 1 would now overwrite c.bin, which the last two checks would
  // catch.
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
  // Item 0 has a path and is launched as a file URL. Item 1 is a message without a path, so the
  // launcher must still hold exactly one entry.
  page->openItem(0);
  page->openItem(1);
  EXPECT_EQ(fixture.plugins.urlLauncher.launched,
            QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
}

enum class Clip { text, image, textAndImage, files, folderAmongFiles, unreadableFile, nothing };

TEST_F(SendScreensTest, TheClipboardPickerAddsTextOverImageOverFiles) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("a.txt"));
  {
    // The inner scope closes the file, which flushes the buffered bytes to disk before the picker
    // looks at it.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("abc");
  }
  // Two levels deep, so the case with a folder shows that subfolders are walked and that names
  // keep the path starting at the chosen folder.
  QDir(dir.path()).mkpath(QStringLiteral("folder/inner"));
  {
    QFile out(dir.filePath(QStringLiteral("folder/inner/b.txt")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("b");
  }
  // A new QImage has undefined pixels until it is filled.
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const plugins::ClipboardImage image{test::encodedPicture(picture, "PNG"),
                                      QStringLiteral("image/png")};
  struct Case {
    Clip what;
    QStringList names;  // "*.png" stands for the image's time-based name
    bool snackbar;
  };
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
    // The trace prints the enumerator's number counted from 0, so a failure under 4 is
    // folderAmongFiles.
    SCOPED_TRACE(static_cast<int>(c.what));
    // Each case starts from an empty selection and no snackbars, since both would otherwise carry
    // over from the case before.
    select({});
    fixture.snackbars.clear();
    plugins::ClipboardContent content;
    if (c.what == Clip::text || c.what == Clip::textAndImage) content.text = QStringLiteral("text");
    if (c.what == Clip::image || c.what == Clip::textAndImage) content.image = image;
    if (c.what == Clip::files) content.files = {file};
    if (c.what == Clip::folderAmongFiles)
      content.files = {file, dir.filePath(QStringLiteral("folder"))};
    fixture.plugins.clipboard.content = content;
    ASSERT_TRUE(
        test::awaitTask(
            pickFile(pickers(), PickFileAction{FilePickerOption::clipboard, tab.data()}), 5000)
            ->done);
    QStringList names;
    // Turns each item into a comparable string. A message is shown by its content, a clipboard
    // picture by a pattern because its name depends on the clock, and the rest by name. The file
    // a.txt also has the text type but must carry no bytes, or it would appear as "abc".
    for (const CrossFile& item : selection()) {
      if (item.fileType == FileType::text && item.bytes) {
        names << QString::fromUtf8(*item.bytes);
      } else if (item.name.startsWith(QLatin1String("clipboard_")) &&
                 item.name.endsWith(QLatin1String(".png"))) {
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
  // Qt shows a tooltip as HTML when it looks like rich text, so this must hold for the next step
  // to read the tip the way Qt does. An unescaped name would come back as "Tom & Jerry.pdf",
  // without its tags.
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
  // QByteArrayLiteral takes its length from the literal, so the embedded zero bytes are kept.
  // Building the array from a plain char pointer would stop at the first of them.
  const QByteArray gif = QByteArrayLiteral("GIF89a\x01\x00\x01\x00\x00\x00\x00;");
  const QByteArray bmp = encoded("BMP");
  // The first two letters are enough to be recognised as a BMP, but decoding fails, which leads to
  // the fallback that keeps the bytes and the bmp extension.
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
  // The group at the end captures the extension, which each case compares with its own. The rest
  // pins the shape of the name without depending on the current time.
  static const QRegularExpression named(
      QStringLiteral("^clipboard_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}\\.([a-z]+)$"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    select({});
    // Starts from empty content so that no text is present, as text would be taken before the
    // picture.
    fixture.plugins.clipboard.content = plugins::ClipboardContent{};
    fixture.plugins.clipboard.content.image = plugins::ClipboardImage{c.bytes, c.mimeType};
    ASSERT_TRUE(
        test::awaitTask(
            pickFile(pickers(), PickFileAction{FilePickerOption::clipboard, tab.data()}), 5000)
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
      // The converted picture is checked by its leading bytes and by decoding it, and its 3 by 2
      // size must survive the conversion.
      EXPECT_EQ(determineImageType(*item.bytes), QStringLiteral("png"));
      QImage decoded;
      ASSERT_TRUE(decoded.loadFromData(*item.bytes, "PNG"));
      EXPECT_EQ(decoded.size(), picture.size());
    }
    // The size must describe the bytes finally stored: after a conversion that is the length of
    // the PNG, not of the BMP that was on the clipboard.
    EXPECT_EQ(item.size, item.bytes->size());
  }
  // Bytes too short to identify count as png, even a lone 0xff, with which a JPEG begins.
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
  // Two equal items, so removing index 0 once leaves one and removing it again empties the
  // selection.
  select({item, item});
  fixture.context->selectedSendingFiles->dispatch(RemoveSelectedFileAction{0});
  test::drainEvents();
  EXPECT_EQ(fixture.plugins.fileDialogs.cleared, 0) << "the selection is not empty yet";
  fixture.context->selectedSendingFiles->dispatch(RemoveSelectedFileAction{0});
  // Waits for the gallery's counter and then reads the file dialogs' counter at once, so the
  // dialogs must be asked no later than the gallery.
  ASSERT_TRUE(
      test::processEventsUntil([&] { return fixture.plugins.gallery.cacheCleared == 1; }, 5000));
  EXPECT_EQ(fixture.plugins.fileDialogs.cleared, 1);
  // Clearing a selection that is already empty still runs the cleanup, which takes both counters
  // from 1 to 2.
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
  // Linux must come first: it leaves the file in place, and Android then deletes that same file.
  // In the other order the file would be gone before the Linux check.
  for (const TargetPlatform platform : {TargetPlatform::Linux, TargetPlatform::Android}) {
    ClearCacheAction action{PlatformEnvironment{platform, {}}, temporary.path()};
    const auto done = std::make_shared<bool>(false);
    // The lambda captures nothing and gets everything as parameters. The closure object is
    // destroyed at the end of this statement, while the coroutine may still be suspended; its
    // parameters live in its own frame. The shared flag stays valid for both sides.
    auto run = [](const plugins::DesktopPlugins& plugins, ClearCacheAction action,
                  std::shared_ptr<bool> done) -> QCoro::Task<> {
      co_await action.reduce(plugins);
      *done = true;
    }(fixture.context->plugins, action, done);
    ASSERT_TRUE(test::processEventsUntil([&] { return *done; }, 5000));
    EXPECT_EQ(QFileInfo::exists(copy.fileName()), platform == TargetPlatform::Linux);
    EXPECT_TRUE(QFileInfo(temporary.filePath(QStringLiteral("kept folder"))).isDir());
  }
  // Two cleanups from the store above plus one for each platform make 4, so the failing file
  // dialogs did not keep the gallery from being asked.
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
  // The selection is not reset between cases, so the middle value is the total after the case and
  // not the number newly added. The missing file leaves it at 1 and opens the notice instead.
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
    // Exactly one request is pending on every pass, so answering must also take the previous one
    // off the list.
    ASSERT_EQ(fixture.plugins.fileDialogs.opened.size(), 1u);
    fixture.plugins.fileDialogs.answer(c.chosen);
    // The drain matters where the total does not change: for the repeated and the missing file the
    // selection already holds 1 item, so the wait below would end before the answer was handled.
    test::drainEvents();
    ASSERT_TRUE(test::processEventsUntil([&] { return selection().size() == c.added; }, 5000));
    EXPECT_EQ(fixture.navigator().top()->name() == QStringLiteral("noPermissionDialog"), c.notice);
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

TEST_F(SendScreensTest, OnAPhoneTheMediaPickerAddsTheChosenPicturesAndVideos) {
  QTemporaryDir dir;
  auto fileOf = [&](const char* name, int size) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile out(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns the
    // path.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(size, 'm'));
    return path;
  };
  const std::vector<plugins::MediaAsset> chosen{
      {QStringLiteral("asset-1"), QStringLiteral("IMG_0001.JPG"), false, fileOf("1.jpg", 10)},
      {QStringLiteral("asset-2"), QStringLiteral("clip.mp4"), true, fileOf("2.mp4", 20)}};
  // Set before the tab is built, so that the tab offers the media button.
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
  // No value stands for a cancelled pick, as opposed to a list of assets.
  fixture.plugins.gallery.answer(std::nullopt);
  test::drainEvents();
  EXPECT_TRUE(selection().empty()) << "a cancelled pick adds nothing";

  QTest::mouseClick(media, Qt::LeftButton);
  fixture.plugins.gallery.answer(chosen);
  ASSERT_TRUE(test::processEventsUntil([&] { return selection().size() == 2; }, 5000));
  // The name comes from the asset and not from its file, which is called 1.jpg. The asset's flag
  // decides between image and video, and the size of 10 matches the bytes written above.
  EXPECT_EQ(selection()[0].name, QStringLiteral("IMG_0001.JPG"));
  EXPECT_EQ(selection()[0].fileType, FileType::image);
  EXPECT_EQ(selection()[0].asset, QStringLiteral("asset-1"));
  EXPECT_EQ(selection()[0].size, 10);
  EXPECT_EQ(selection()[1].fileType, FileType::video);
  EXPECT_EQ(selection()[1].path, chosen[1].filePath);
  EXPECT_TRUE(selection()[1].lastModified.has_value());

  // Declared after the Android override, so it is destroyed before it when the test ends.
  const ScopedPlatformOverride desktop(PlatformEnvironment{TargetPlatform::Linux, {}});
  // Calls the picker directly, without the button, so the media option itself is tested on a
  // desktop. The returned task is dropped on purpose and the drain gives it time to run.
  static_cast<void>(pickFile(pickers(), PickFileAction{FilePickerOption::media, tab.data()}));
  test::drainEvents();
  EXPECT_TRUE(fixture.plugins.gallery.pickings.empty()) << "desktops have no media library";
}

}  // namespace
}  // namespace bryndle::test
