/*
 * Checks the selection of items to send: files, whole folders, text messages and pasted images.
 * Files and folders are added by tasks that the helpers wait for, while messages, images, edits
 * and removals take effect within dispatch. Real files in a temporary folder supply names, sizes,
 * times and links, and the tests compare them with the notifier's state. A counter passed in as
 * the cleanup callback shows when an emptied selection starts the cache cleanup, and captured log
 * lines show why a folder listing ended.
 */
#include "provider/selected_sending_files_notifier.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "common/util/logger.h"
#include "support/await_task.h"

namespace bryndle {
namespace {

QStringList gSelectionPrinted;
void captureSelectionLog(const QString& text) { gSelectionPrinted << text; }

// Keeps the order of the selection. Tests of folders with several files sort the result, as they
// do not rely on the listing's order.
QStringList namesOf(const SendingSelection& selection) {
  QStringList names;
  for (const auto& item : selection) names << item.name;
  return names;
}

class SelectedSendingFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test writes below an
    // invalid folder.
    ASSERT_TRUE(dir_.isValid());
    gSelectionPrinted.clear();
    setLogSink(&captureSelectionLog);
  }
  void TearDown() override { setLogSink(nullptr); }

  QString path(const QString& relative) const { return dir_.filePath(relative); }

  // Creates missing parent folders first. The file is closed when the function returns, so its
  // size on disk is final for the caller. The checks are EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  QString write(const QString& relative, const QByteArray& content = "content") {
    const QString target = path(relative);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    QFile file(target);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return target;
  }

  // Waits until the files are converted and added, and lets a CrossFileError through to the test.
  void addFiles(std::vector<QString> paths) {
    test::runTask(notifier_.dispatchAsync(
        AddFilesAction<QString>{std::move(paths), &CrossFileConverters::convertFile}));
  }
  void addDirectory(const QString& folder) {
    test::runTask(notifier_.dispatchAsync(AddDirectoryAction{folder}));
  }

  QTemporaryDir dir_;
  // Declared before notifier_, so it is set up before the callback can run and is still there
  // while the notifier is destroyed.
  int cacheCleanups_ = 0;
  SelectedSendingFilesNotifier notifier_{[this] { ++cacheCleanups_; }};
};

TEST_F(SelectedSendingFilesTest, ConvertedFileIsNamedTypedAndSizedFromDisk) {
  const QString photo = write(QStringLiteral("Holiday.JPG"), "12345");
  addFiles({photo});
  ASSERT_EQ(notifier_.state().size(), 1u);
  const CrossFile& item = notifier_.state()[0];
  EXPECT_EQ(item.name, QStringLiteral("Holiday.JPG"));
  // The upper-case extension JPG must be recognised too.
  EXPECT_EQ(item.fileType, FileType::image);
  EXPECT_EQ(item.size, 5);
  EXPECT_EQ(item.path, photo);
  EXPECT_FALSE(item.bytes.has_value()) << "adding a file reads none of its content";
  // Fatal, because both checks below read through lastModified.
  ASSERT_TRUE(item.lastModified && item.lastAccessed);
  EXPECT_EQ(item.lastModified->timeSpec(), Qt::UTC);
  // QFileInfo gives local time and the item holds UTC. QDateTime compares the instants, so they
  // are equal in whatever zone the test runs.
  EXPECT_EQ(*item.lastModified, QFileInfo(photo).lastModified());
}

TEST_F(SelectedSendingFilesTest, AFileAlreadySelectedIsNotAddedAgainButOneCallKeepsBothCopies) {
  const QString a = write(QStringLiteral("a.txt"));
  const QString b = write(QStringLiteral("b.pdf"));
  // Paths are compared with the selection as it was before the call, not with each other. The same
  // file twice in one call therefore stays twice, while the next call adds b and leaves out a.
  addFiles({a, a});
  EXPECT_EQ(namesOf(notifier_.state()), (QStringList{"a.txt", "a.txt"}));
  addFiles({b, a});
  EXPECT_EQ(namesOf(notifier_.state()), (QStringList{"a.txt", "a.txt", "b.pdf"}));
}

TEST_F(SelectedSendingFilesTest, AFileThatCannotBeReadFailsTheWholeCall) {
  const QString a = write(QStringLiteral("a.txt"));
  write(QStringLiteral("folder/inside.txt"));
  // The good file comes first in both calls, so an empty selection shows that nothing is added
  // until the whole list has been converted. A folder passed as a file fails just like a missing
  // path.
  for (const QString& bad : {path(QStringLiteral("missing.txt")), path(QStringLiteral("folder"))}) {
    EXPECT_THROW(addFiles({a, bad}), CrossFileError) << bad.toStdString();
    EXPECT_TRUE(notifier_.state().empty());
  }
}

TEST_F(SelectedSendingFilesTest, PickedFileKeepsThePickersNameAndTime) {
  // The file on disk has no extension while the picker's name ends in .pdf, so the two would lead
  // to different types.
  const QString file = write(QStringLiteral("scan"), "abc");
  const QDateTime reported = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
  const CrossFile item = test::runTask(CrossFileConverters::convertPickedFile(
      PickedFile{QStringLiteral("Scan.pdf"), file, reported}));
  EXPECT_EQ(item.name, QStringLiteral("Scan.pdf"));
  EXPECT_EQ(item.size, 3);
  EXPECT_EQ(item.lastModified, reported);
  EXPECT_FALSE(item.lastAccessed.has_value());
  // The type follows the path's last part after a backslash, not the picker's name.
  EXPECT_EQ(item.fileType, FileType::other);
  // Here a backslash is an ordinary character in a file name, so this creates one file whose name
  // looks like a Windows path.
  const QString windowsStyle = write(QStringLiteral("C:\\Users\\me\\photo.png"));
  EXPECT_EQ(test::runTask(CrossFileConverters::convertPickedFile(
                              PickedFile{QStringLiteral("x"), windowsStyle, std::nullopt}))
                .fileType,
            FileType::image);
}

TEST_F(SelectedSendingFilesTest, FolderFilesAreNamedByTheFolderAndTheirRelativePath) {
  write(QStringLiteral("Trip/day1/beach.png"), "1234");
  write(QStringLiteral("Trip/notes.txt"));
  write(QStringLiteral("Trip/.hidden"));
  // An empty folder adds no item, and the hidden file above counts like the others.
  ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Trip/empty"))));
  // The trailing slash must not cost the folder its name: the items still begin with "Trip/".
  addDirectory(path(QStringLiteral("Trip/")));

  QStringList names = namesOf(notifier_.state());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (QStringList{"Trip/.hidden", "Trip/day1/beach.png", "Trip/notes.txt"}));
  const auto beach = std::find_if(notifier_.state().begin(), notifier_.state().end(),
                                  [](const CrossFile& f) { return f.name.endsWith(u"beach.png"); });
  // Fatal, since the checks below read through the iterator.
  ASSERT_NE(beach, notifier_.state().end());
  EXPECT_EQ(beach->fileType, FileType::image);
  EXPECT_EQ(beach->size, 4);
  // Canonical paths make this a question of the same file, whatever form the path takes.
  EXPECT_EQ(QFileInfo(*beach->path).canonicalFilePath(),
            QFileInfo(path(QStringLiteral("Trip/day1/beach.png"))).canonicalFilePath());
  EXPECT_TRUE(gSelectionPrinted.join(u'\n').contains(QStringLiteral("Reading files in ")));
  EXPECT_TRUE(
      gSelectionPrinted.join(u'\n').contains(QStringLiteral("Add file Trip/day1/beach.png")));
}

TEST_F(SelectedSendingFilesTest, AddingAFolderSkipsFilesAlreadySelected) {
  const QString notes = write(QStringLiteral("Trip/notes.txt"));
  write(QStringLiteral("Trip/map.pdf"));
  addFiles({QDir::cleanPath(path(QStringLiteral("Trip")) + QStringLiteral("/notes.txt"))});
  addDirectory(path(QStringLiteral("Trip")));
  // The file is recognised by its path, as its two names differ: it was selected as "notes.txt"
  // and the folder would call it "Trip/notes.txt". The item already there keeps its name and
  // place.
  EXPECT_EQ(namesOf(notifier_.state()), (QStringList{"notes.txt", "Trip/map.pdf"}));
  EXPECT_EQ(notifier_.state()[0].path, notes);
}

TEST_F(SelectedSendingFilesTest, LinksAreFollowedAndALinkBackUpEndsTheListing) {
  write(QStringLiteral("Shared/real/a.txt"));
  ASSERT_TRUE(
      QFile::link(path(QStringLiteral("Shared/real")), path(QStringLiteral("Shared/alias"))));
  ASSERT_TRUE(QFile::link(path(QStringLiteral("Shared/real/a.txt")),
                          path(QStringLiteral("Shared/real/b.txt"))));
  ASSERT_TRUE(
      QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("Shared/dangling"))));
  // The folder link and the file link lead to one and the same file, which comes out under four
  // names. The link to nowhere is left out without failing the call.
  addDirectory(path(QStringLiteral("Shared")));
  QStringList names = namesOf(notifier_.state());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (QStringList{"Shared/alias/a.txt", "Shared/alias/b.txt", "Shared/real/a.txt",
                                "Shared/real/b.txt"}));

  // A link to a folder above must not make the listing run forever.
  ClearSelectionAction clear;
  notifier_.dispatch(clear);
  write(QStringLiteral("Loop/inner/file.txt"));
  // Following this link would give Loop/inner/up/inner/up and so on without end.
  ASSERT_TRUE(QFile::link(path(QStringLiteral("Loop")), path(QStringLiteral("Loop/inner/up"))));
  addDirectory(path(QStringLiteral("Loop")));
  // The loop accepts an empty selection too, because the listing may meet the link before it gets
  // to the file.
  for (const QString& name : namesOf(notifier_.state())) {
    EXPECT_EQ(name, QStringLiteral("Loop/inner/file.txt"));
  }
  EXPECT_TRUE(
      gSelectionPrinted.join(u'\n').contains(QStringLiteral("leads back into a folder above it")));

  // Nor may a link that leads only to itself.
  notifier_.dispatch(clear);
  // Emptied so that the message checked below must come from this folder.
  gSelectionPrinted.clear();
  write(QStringLiteral("Self/file.txt"));
  // The target is relative to the link's own folder, so Self/me points to itself.
  ASSERT_TRUE(QFile::link(QStringLiteral("me"), path(QStringLiteral("Self/me"))));
  addDirectory(path(QStringLiteral("Self")));
  for (const QString& name : namesOf(notifier_.state())) {
    EXPECT_EQ(name, QStringLiteral("Self/file.txt"));
  }
  EXPECT_TRUE(gSelectionPrinted.join(u'\n').contains(QStringLiteral("Listing stopped early")));
}

TEST_F(SelectedSendingFilesTest, AFolderThatCannotBeListedFailsTheCall) {
  write(QStringLiteral("plain.txt"));
  EXPECT_THROW(addDirectory(path(QStringLiteral("missing"))), CrossFileError);
  // A path to a plain file is refused as a folder just like a missing one.
  EXPECT_THROW(addDirectory(path(QStringLiteral("plain.txt"))), CrossFileError);
  EXPECT_TRUE(notifier_.state().empty());
}

TEST_F(SelectedSendingFilesTest, AnUnreadableSubfolderEndsTheListing) {
  // Root can list the folder whatever its permissions, so the case cannot be set up.
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
  write(QStringLiteral("Locked/secret/a.txt"));
  ASSERT_TRUE(
      QFile::setPermissions(path(QStringLiteral("Locked/secret")), QFileDevice::Permissions{}));
  addDirectory(path(QStringLiteral("Locked")));
  // An unreadable folder further down ends the listing without an exception, unlike a top folder
  // that cannot be listed.
  EXPECT_TRUE(notifier_.state().empty());
  // Without the permissions back, the temporary folder could not be deleted with its contents.
  QFile::setPermissions(path(QStringLiteral("Locked/secret")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(SelectedSendingFilesTest, MessageHoldsItsUtf8BytesUnderARandomTextName) {
  notifier_.dispatch(AddMessageAction{QStringLiteral("äöü")});
  ASSERT_EQ(notifier_.state().size(), 1u);
  const CrossFile& message = notifier_.state()[0];
  EXPECT_EQ(message.size, 6);
  EXPECT_EQ(message.fileType, FileType::text);
  EXPECT_TRUE(message.name.endsWith(QStringLiteral(".txt")));
  // A random id of 36 characters and the 4 of ".txt".
  EXPECT_EQ(message.name.size(), 36 + 4);
  EXPECT_EQ(message.bytes, QByteArray("\xc3\xa4\xc3\xb6\xc3\xbc"));
  EXPECT_FALSE(message.path.has_value());

  // Index 0 puts the message in front of the existing one. With two items then in the list, index
  // 3 lies beyond the end and throws without adding anything.
  notifier_.dispatch(AddMessageAction{QStringLiteral("first"), 0});
  EXPECT_EQ(notifier_.state()[0].bytes, QByteArray("first"));
  EXPECT_THROW(notifier_.dispatch(AddMessageAction{QStringLiteral("x"), 3}), std::out_of_range);
  EXPECT_EQ(notifier_.state().size(), 2u);
}

TEST_F(SelectedSendingFilesTest, EditingAMessageKeepsItsPlaceUnderANewName) {
  for (const char* text : {"one", "two", "three"}) {
    notifier_.dispatch(AddMessageAction{QString::fromLatin1(text)});
  }
  const QString oldName = notifier_.state()[1].name;
  notifier_.dispatch(UpdateMessageAction{QStringLiteral("zwei"), 1});
  ASSERT_EQ(notifier_.state().size(), 3u);
  EXPECT_EQ(notifier_.state()[0].bytes, QByteArray("one"));
  EXPECT_EQ(notifier_.state()[1].bytes, QByteArray("zwei"));
  EXPECT_EQ(notifier_.state()[2].bytes, QByteArray("three"));
  // An edited message gets a fresh name, so code that remembers the old one will not take it for
  // the same item.
  EXPECT_NE(notifier_.state()[1].name, oldName);
  // With three items the last index is 2, so 3 is already out of range for an edit.
  EXPECT_THROW(notifier_.dispatch(UpdateMessageAction{QStringLiteral("x"), 3}), std::out_of_range);
  EXPECT_EQ(notifier_.state().size(), 3u);
}

TEST_F(SelectedSendingFilesTest, PastedImageIsItsOwnThumbnail) {
  notifier_.dispatch(AddBinaryAction{QByteArray("\x89PNG"), QStringLiteral("pasted.png")});
  notifier_.dispatch(AddBinaryAction{QByteArray("\x89PNG"), QStringLiteral("pasted.png")});
  // Same bytes and same name, yet both stay: these items have no path by which a duplicate could
  // be recognised.
  ASSERT_EQ(notifier_.state().size(), 2u) << "in-memory items are never duplicates";
  const CrossFile& image = notifier_.state()[0];
  EXPECT_EQ(image.fileType, FileType::image);
  EXPECT_EQ(image.size, 4);
  EXPECT_EQ(image.bytes, image.thumbnail);
}

TEST_F(SelectedSendingFilesTest, RemovingTheLastItemAndClearingStartTheCacheCleanup) {
  notifier_.dispatch(AddMessageAction{QStringLiteral("a")});
  notifier_.dispatch(AddMessageAction{QStringLiteral("b")});
  notifier_.dispatch(RemoveSelectedFileAction{0});
  EXPECT_EQ(notifier_.state()[0].bytes, QByteArray("b"));
  EXPECT_EQ(cacheCleanups_, 0);
  // One item is left, so index 1 is just past the end and -1 before the start. Both throw and
  // leave the list alone.
  EXPECT_THROW(notifier_.dispatch(RemoveSelectedFileAction{1}), std::out_of_range);
  EXPECT_THROW(notifier_.dispatch(RemoveSelectedFileAction{-1}), std::out_of_range);
  EXPECT_EQ(notifier_.state().size(), 1u);
  notifier_.dispatch(RemoveSelectedFileAction{0});
  EXPECT_TRUE(notifier_.state().empty());
  // The first removal left an item and started nothing. The cleanup comes with the removal that
  // empties the list.
  EXPECT_EQ(cacheCleanups_, 1);

  notifier_.dispatch(ClearSelectionAction{});
  EXPECT_EQ(cacheCleanups_, 2) << "clearing starts the cleanup even when nothing was selected";
}

// A finished transfer takes out what it sent; what was handed over meanwhile stays, and only
// a selection left empty starts the cleanup.
TEST_F(SelectedSendingFilesTest, RemovingTheSentItemsKeepsWhatCameSince) {
  addFiles({write(QStringLiteral("a.txt")), write(QStringLiteral("b.txt"))});
  notifier_.dispatch(AddMessageAction{QStringLiteral("hello")});
  // A copy, not a reference, so it still holds just the three items after more are added.
  const SendingSelection sent = notifier_.state();
  addFiles({write(QStringLiteral("handed over.txt"))});
  notifier_.dispatch(AddMessageAction{QStringLiteral("hello")});  // the same text, a new item

  // Five items are selected and three were sent. Equal text is not enough to be removed: the
  // second "hello" has its own name and stays.
  notifier_.dispatch(RemoveSentItemsAction{sent});
  ASSERT_EQ(notifier_.state().size(), 2u);
  EXPECT_EQ(notifier_.state()[0].name, QStringLiteral("handed over.txt"));
  EXPECT_EQ(notifier_.state()[1].bytes, QByteArray("hello"));
  EXPECT_NE(notifier_.state()[1].name, sent[2].name);
  // Two items remain, so the cleanup must not start yet.
  EXPECT_EQ(cacheCleanups_, 0);

  notifier_.dispatch(RemoveSentItemsAction{notifier_.state()});
  EXPECT_TRUE(notifier_.state().empty());
  EXPECT_EQ(cacheCleanups_, 1);
}

TEST_F(SelectedSendingFilesTest, StartArgumentsReachTheSelectionThroughItsInterface) {
  const QString shared = write(QStringLiteral("shared.mov"));
  write(QStringLiteral("Docs/a.pdf"));
  // Calls go through the base interface, which names the converter by a kind instead of taking a
  // function. The results are read from the notifier itself.
  SendItemSelection& selection = notifier_;
  selection.addMessage(QStringLiteral("hello"));
  test::runTask(selection.addFiles({shared}, CrossFileConverterKind::sharedItem));
  test::runTask(selection.addDirectory(path(QStringLiteral("Docs"))));
  ASSERT_EQ(notifier_.state().size(), 3u);
  EXPECT_EQ(notifier_.state()[0].fileType, FileType::text);
  EXPECT_EQ(notifier_.state()[1].name, QStringLiteral("shared.mov"));
  EXPECT_EQ(notifier_.state()[1].fileType, FileType::video);
  EXPECT_EQ(notifier_.state()[2].name, QStringLiteral("Docs/a.pdf"));
  // The error of a missing file reaches the caller through the interface as well.
  EXPECT_THROW(test::runTask(selection.addFiles({path(QStringLiteral("none"))},
                                                CrossFileConverterKind::file)),
               CrossFileError);
}

}  // namespace
}  // namespace bryndle
