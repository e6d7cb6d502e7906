/*
 * Runs the Linux plugins against real Qt objects: registration and lookup, the installed-apps
 * answer, file dialogs, drops, the clipboard and closing a window. Input is made by hand, as
 * events sent to a widget, data put on the clipboard or a dialog driven from code, and the result
 * is read from signals, callbacks or the widgets. Several tests touch state of the whole process,
 * such as the clipboard, HOME and open top-level windows, and put it back or clear it at their
 * end. Callbacks and deferred deletes need the event loop, so the tests pump it at fixed points.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QMainWindow>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "engine/plugin_registry.h"
#include "plugins/desktop_plugins.h"
#include "plugins/linux/linux_clipboard.h"
#include "plugins/linux/linux_drop_target.h"
#include "plugins/linux/linux_file_dialogs.h"
#include "plugins/linux/linux_installed_apps.h"
#include "plugins/linux/linux_plugins.h"
#include "plugins/linux/linux_window_manager.h"
#include "plugins/plugin_names.h"

namespace bryndle::plugins {
namespace {

TEST(LinuxPluginsTest, TheFifteenComeInTheirOrderThenTheInstalledAppsAndAreFoundByType) {
  QMainWindow window;
  LinuxPlugins linuxPlugins(&window);
  engine::PluginRegistry registry;
  linuxPlugins.registerAll(registry);
  const auto expected = registrationOrder();
  // One more than the shared order, for the installed apps at the end. It is an ASSERT because the
  // loop below indexes both lists.
  ASSERT_EQ(registry.registrationOrder().size(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(registry.registrationOrder()[i], expected[i]);
  EXPECT_EQ(registry.registrationOrder().back(), plugin_names::installedApps);

  const DesktopPlugins found = DesktopPlugins::fromRegistry(&registry);
  // Listed by type lookup, sixteen in all. The message on failure takes its name from the registry
  // at the same index, so this order has to follow the registration order for the name to be
  // right.
  const QObject* all[] = {
      found.windowFrame, found.connectivity,  found.dropTarget,   found.accentColors,
      found.fileDialogs, found.gallery,       found.folderOpener, found.clipboard,
      found.permissions, found.screenInfo,    found.tray,         found.contentUris,
      found.urlLauncher, found.windowManager, found.taskbar,      found.installedApps};
  for (std::size_t i = 0; i < std::size(all); ++i) {
    EXPECT_NE(all[i], nullptr) << registry.registrationOrder()[i].toStdString();
  }
  // These two plugins are present but have nothing to give: callers get a plugin and an empty
  // answer, not a null pointer.
  EXPECT_FALSE(found.accentColors->accentColor().has_value());
  EXPECT_FALSE(found.gallery->isAvailable());
}

TEST(LinuxPluginsTest, TheInstalledAppsListingFailsLaterWithItsReason) {
  LinuxInstalledApps apps;
  // Empty until the callback has run, which lets the test tell "not answered yet" from an answer
  // with an empty list.
  std::optional<InstalledApplicationsResult> answer;
  apps.listApplications(true, false,
                        [&](InstalledApplicationsResult result) { answer = std::move(result); });
  EXPECT_FALSE(answer.has_value()) << "answered from the event loop, never inside the call";
  QCoreApplication::processEvents();
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->applications.empty());
  EXPECT_EQ(answer->error, QStringLiteral("This platform has no list of installed applications"));
}

// Showing a folder in the file dialog must not read the files in it: reading moves their
// access time, which the user may then send. Qt's own icons sniff the content of a ".bin".
TEST(LinuxPluginsTest, TheFileDialogShowsAFolderWithoutReadingItsFiles) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("data.bin"));
  {
    // In a block of its own, so the file is written and closed before its access time is set.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\x7f'));
  }
  // Far older than the file's modification time. Linux file systems mounted with relatime update
  // the access time on a read when it is older than the modification time, so even one read would
  // show. Whole seconds avoid differences in the precision that file systems keep.
  const QDateTime old = QDateTime::fromSecsSinceEpoch(1577836800, Qt::UTC);
  {
    QFile file(path);
    // Setting a time needs an open file. ReadWrite keeps the content, where WriteOnly would cut
    // the file to nothing.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileAccessTime));
  }
  LinuxFileDialogs dialogs;
  FileDialogRequest request;
  request.initialDirectory = dir.path();
  // Two layers: the outer one says whether the callback ran, the inner one is empty when the user
  // cancelled.
  std::optional<std::optional<QStringList>> answer;
  dialogs.open(nullptr, request, [&answer](std::optional<QStringList> paths) { answer = paths; });
  auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
  // The dialog was opened without a parent, so there is no window to search for it. If it is not
  // the active modal widget, the list of top-level windows must have it.
  if (!dialog) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* found = qobject_cast<QFileDialog*>(widget)) dialog = found;
    }
  }
  ASSERT_NE(dialog, nullptr);
  // This model belongs to the dialog that Qt draws itself. Finding it also shows that no native
  // dialog was opened, whose reading the test could not follow.
  auto* model = dialog->findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  // The file's row has its icon and type once the dialog's background reader has been at it.
  QElapsedTimer waited;
  waited.start();
  // Column 2 is the type and column 0 carries the icon. Both must be there, since working out
  // either is the moment when a file might be opened and read.
  while (waited.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QModelIndex row = model->index(path, 2);
    if (row.isValid() && !row.data(Qt::DisplayRole).toString().isEmpty() &&
        !model->index(path, 0).data(Qt::DecorationRole).isNull())
      break;
  }
  // Tells a loaded row from a wait that ran out. If nothing had looked at the file, the unchanged
  // access time below would prove nothing.
  EXPECT_FALSE(model->index(path, 2).data(Qt::DisplayRole).toString().isEmpty());
  // The two values may be in different time zones; QDateTime compares the moment, not the fields.
  EXPECT_EQ(QFileInfo(path).lastRead(), old);
  dialog->reject();
  EXPECT_EQ(answer, std::optional<std::optional<QStringList>>(std::optional<QStringList>()));
  // The dialog deletes itself on close: gone before the next test looks for dialogs.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Events go straight to the widget with sendEvent, so the signals have been counted when the call
// returns and no loop is needed.
TEST(LinuxPluginsTest, TheDropTargetTakesDragsWithUrlsOnly) {
  QWidget target;
  LinuxDropTarget drops;
  drops.attach(&target);
  EXPECT_TRUE(target.acceptDrops());
  QSignalSpy entered(&drops, &DropTargetPlugin::entered);
  QSignalSpy dropped(&drops, &DropTargetPlugin::dropped);

  QMimeData text;
  text.setText(QStringLiteral("just text"));
  QDragEnterEvent textEnter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &textEnter);
  EXPECT_EQ(entered.count(), 0);

  QMimeData files;
  // One local file and one web address, to show that a drag is taken for having URLs at all, not
  // for having only files.
  const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
                         QUrl(QStringLiteral("https://example.com/"))};
  files.setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  EXPECT_EQ(entered.count(), 1);
  // In a real drag Qt delivers no drop to a widget that did not accept the enter event.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
  ASSERT_EQ(dropped.count(), 1);
  // Every URL as the drag carried it: the screen decides what counts.
  EXPECT_EQ(dropped.at(0).at(1).value<QList<QUrl>>(), urls);
}

// QMimeData also offers its URLs as text, so copied files look like text too. The plugin has to
// tell them apart: local files go to files and leave the text empty, while a web address stays
// text.
TEST(LinuxPluginsTest, TheClipboardTellsFilesFromText) {
  struct Case {
    const char* name;
    // A function and not an object, because setMimeData() takes ownership: each row needs data of
    // its own, made when it is used.
    std::function<QMimeData*()> data;
    std::optional<QString> expectText;
    QStringList expectFiles;
  };
  const Case cases[] = {
      {"text",
       [] {
         auto* d = new QMimeData;
         d->setText(QStringLiteral("hi"));
         return d;
       },
       QStringLiteral("hi"),
       {}},
      {"copied files are files, not text",
       [] {
         auto* d = new QMimeData;
         // The space in the name checks that the plain path comes back and not its percent-encoded
         // URL form.
         d->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt"))});
         return d;
       },
       std::nullopt,
       {QStringLiteral("/tmp/a b.txt")}},
      {"a web link is text",
       [] {
         auto* d = new QMimeData;
         d->setUrls({QUrl(QStringLiteral("https://example.com/x"))});
         return d;
       },
       QStringLiteral("https://example.com/x"),
       {}},
  };
  LinuxClipboard clipboard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QGuiApplication::clipboard()->setMimeData(c.data());
    const ClipboardContent content = clipboard.read();
    EXPECT_EQ(content.text, c.expectText);
    EXPECT_EQ(content.files, c.expectFiles);
  }
  // A picture goes on as the bytes the clipboard holds, with their type; one held only as an
  // image object comes as a PNG.
  const QByteArray jpeg("\xff\xd8\xff\xe0 not decoded here");
  auto* offered = new QMimeData;
  offered->setData(QStringLiteral("image/jpeg"), jpeg);
  QGuiApplication::clipboard()->setMimeData(offered);
  ClipboardContent content = clipboard.read();
  ASSERT_TRUE(content.image.has_value());
  EXPECT_EQ(content.image->bytes, jpeg);
  EXPECT_EQ(content.image->mimeType, QStringLiteral("image/jpeg"));
  QImage picture(2, 2, QImage::Format_RGB32);
  picture.fill(Qt::green);
  auto* object = new QMimeData;
  // Only an image object is offered here, with no encoded bytes to pass on, so the plugin must
  // encode it.
  object->setImageData(picture);
  QGuiApplication::clipboard()->setMimeData(object);
  content = clipboard.read();
  ASSERT_TRUE(content.image.has_value());
  EXPECT_TRUE(content.image->bytes.startsWith("\x89PNG"));
  EXPECT_EQ(content.image->mimeType, QStringLiteral("image/png"));
  // The clipboard is shared by the whole process; later tests should not find this picture.
  QGuiApplication::clipboard()->clear();
}

// With preventClose set, close() is refused and becomes one closeRequested signal. destroy() must
// get past that although preventClose is still on, and without a second signal: the count stays at
// 1.
TEST(LinuxPluginsTest, TheWindowManagerInterceptsCloseUntilDestroyed) {
  QWidget window;
  window.show();
  LinuxWindowManager manager(&window);
  QSignalSpy closeRequested(&manager, &WindowManagerPlugin::closeRequested);
  manager.setPreventClose(true);
  EXPECT_FALSE(window.close());
  EXPECT_EQ(closeRequested.count(), 1);
  EXPECT_TRUE(window.isVisible());
  manager.destroy();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(closeRequested.count(), 1);
}

TEST(LinuxPluginsTest, TheFirstFileDialogOpensInTheHomeFolderThenWhereTheLastWasLeft) {
  QTemporaryDir home;
  QTemporaryDir other;
  ASSERT_TRUE(home.isValid() && other.isValid());
  // HOME belongs to the process, so the old value is kept and put back at the end. It changes
  // before the plugin is made, so that the first dialog finds the temporary folder.
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", QFile::encodeName(home.path()));
  QMainWindow window;
  LinuxFileDialogs dialogs;
  // A dialog that was closed may still be a child of the window until its deferred delete runs.
  // New children are added at the end, so the last one is the dialog just opened.
  const auto openedDialog = [&] {
    const QList<QFileDialog*> open = window.findChildren<QFileDialog*>();
    return open.isEmpty() ? nullptr : open.last();
  };
  FileDialogRequest files;
  files.kind = FileDialogRequest::Kind::openFiles;
  FileDialogRequest folder;
  folder.kind = FileDialogRequest::Kind::openDirectory;
  dialogs.open(&window, files, {});
  QFileDialog* first = openedDialog();
  ASSERT_NE(first, nullptr);
  // Canonical paths, because a temporary folder may be reached through a symbolic link.
  EXPECT_EQ(QDir(first->directory()).canonicalPath(), QDir(home.path()).canonicalPath());
  first->setDirectory(other.path());
  // done() is protected in QFileDialog but public in QDialog, hence the cast. The call is virtual,
  // so the file dialog's own version still runs.
  static_cast<QDialog*>(first)->done(QDialog::Accepted);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // A folder dialog after a file dialog: the last folder is remembered across kinds.
  dialogs.open(&window, folder, {});
  QFileDialog* second = openedDialog();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(QDir(second->directory()).canonicalPath(), QDir(other.path()).canonicalPath());
  static_cast<QDialog*>(second)->done(QDialog::Rejected);
  // A folder the caller asks for wins over the remembered one.
  folder.initialDirectory = home.path();
  dialogs.open(&window, folder, {});
  QFileDialog* third = openedDialog();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(QDir(third->directory()).canonicalPath(), QDir(home.path()).canonicalPath());
  static_cast<QDialog*>(third)->done(QDialog::Rejected);
  qputenv("HOME", savedHome);
}

}  // namespace
}  // namespace bryndle::plugins
