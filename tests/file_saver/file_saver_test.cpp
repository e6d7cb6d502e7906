/*
 * Each test saves small bodies through the fixture and compares the resulting path, or the error,
 * with the one expected, together with a listing of the disk. A table covers the cleaning of
 * names, where a name is either refused with an error or turned into a path relative to the
 * destination. The other tests keep one saver across several saves, because the outcome depends on
 * what earlier saves left on the disk and on the folders the saver remembers. Contents are read
 * back where a mix-up of files would otherwise go unnoticed.
 */
#include "util/native/file_saver.h"

#include "file_saver/file_saver_fixture.h"
#include "util/native/file_name_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// The names a file is saved under: never outside the destination, the next free one when
// taken, never what already stands there.
namespace bryndle {
namespace {

using test::errorText;
using test::FileSaverTest;
using test::readFile;
using test::runTask;
using test::writeAll;

struct HostileCase {
  QString name;
  QString savedAs;  // relative to the destination; empty when the name must be refused
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HostileCase. PrintToString() escapes control characters, which keeps names with NUL or escape
// bytes readable in the output.
void PrintTo(const HostileCase& value, std::ostream* out) {
  *out << testing::PrintToString(value.name.toStdString());
}

class HostileNameTest : public FileSaverTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileNameTest, NeverWritesOutsideTheDestination) {
  FileSaver saver;
  std::exception_ptr error;
  auto file = open(saver, GetParam().name, &error);

  // The expectation itself selects the branch: a refused name must fail at opening, before any
  // body is sent, and leave no folder behind either.
  if (GetParam().savedAs.isEmpty()) {
    EXPECT_EQ(errorText(error), QStringLiteral("Path traversal detected"));
    EXPECT_TRUE(entriesInDestination().isEmpty());
  } else {
    ASSERT_TRUE(file) << errorText(error).toStdString();
    ASSERT_TRUE(writeAll(*file, QByteArrayLiteral("payload")));
    runTask(file->finish(), &error);
    ASSERT_FALSE(error) << errorText(error).toStdString();
    EXPECT_EQ(QDir(destination()).relativeFilePath(file->path()), GetParam().savedAs);
    // The canonical path has links and dots resolved, so this checks where the file really lies
    // and not just how its path is spelled.
    const QString canonical = QFileInfo(file->path()).canonicalFilePath();
    EXPECT_TRUE(isInsideFolder(QFileInfo(destination()).canonicalFilePath(), canonical));
    EXPECT_EQ(readFile(canonical), QByteArrayLiteral("payload"));
    // The limit counts UTF-8 bytes, not characters.
    EXPECT_LE(file->fileName().toUtf8().size(), kMaxFileNameBytes);
  }
  EXPECT_EQ(entriesOutsideDestination(), QStringList());
}

// Climbing is judged on the whole path: "sub/../x" stays inside and becomes "x", while
// "sub/../../x" leaves and is refused. Backslashes separate like slashes, leading separators are
// dropped, and a drive prefix is refused. A last part of dots alone becomes "_", but "../" is
// refused. The lengths given to fromUtf8() keep the text after a NUL. Each part is cut by itself:
// 127 two-byte letters make 254 bytes and one more would pass the limit, so the long name loses
// its ".txt" while "/f" survives.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileNameTest,
    testing::Values(
        HostileCase{QStringLiteral("../evil.txt"), {}},
        HostileCase{QStringLiteral("../../evil.exe"), {}}, HostileCase{QStringLiteral("../"), {}},
        HostileCase{QStringLiteral("sub/../../x"), {}},
        HostileCase{QStringLiteral("..\\..\\evil.exe"), {}},
        HostileCase{QStringLiteral("a/b/..\\../..\\x"), {}},
        HostileCase{QString::fromUtf8("sub\0/../../x", 12), {}},
        HostileCase{QStringLiteral("C:/Windows/evil.dll"), {}},
        HostileCase{QStringLiteral("C:\\evil.exe"), {}},
        HostileCase{QStringLiteral("/etc/passwd"), QStringLiteral("etc/passwd")},
        HostileCase{QStringLiteral("/evil.txt"), QStringLiteral("evil.txt")},
        HostileCase{QStringLiteral("\\\\server\\share\\x"), QStringLiteral("server/share/x")},
        HostileCase{QStringLiteral("sub/../x"), QStringLiteral("x")},
        HostileCase{QString::fromUtf8("a\0b.txt", 7), QStringLiteral("a_b.txt")},
        HostileCase{QString::fromUtf8("\0", 1), QStringLiteral("_")},
        HostileCase{QStringLiteral("line\nbreak\r\x1b[31m.txt"),
                    QStringLiteral("line_break__[31m.txt")},
        HostileCase{QString::fromUtf8("photo\u202egnp.scr"), QStringLiteral("photo_gnp.scr")},
        HostileCase{QString::fromUtf8("\u2067evil\u2069/\u200bx\u200e.txt"),
                    QStringLiteral("_evil_/_x_.txt")},
        HostileCase{QStringLiteral("\uFEFFBOM\u2060.txt"), QStringLiteral("_BOM_.txt")},
        HostileCase{QStringLiteral("."), QStringLiteral("_")},
        HostileCase{QStringLiteral(".."), QStringLiteral("_")},
        HostileCase{QStringLiteral("..."), QStringLiteral("_")},
        HostileCase{QStringLiteral("sub/.."), QStringLiteral("sub/_")},
        HostileCase{QStringLiteral("CON"), QStringLiteral("_")},
        HostileCase{QStringLiteral("prn.txt"), QStringLiteral("_.txt")},
        HostileCase{QStringLiteral("aux/nul.txt"), QStringLiteral("_/_.txt")},
        HostileCase{QStringLiteral("stream:$DATA/x"), QStringLiteral("stream_$DATA/x")},
        HostileCase{QString(300, QChar(0x00E9)) + QStringLiteral(".txt"),
                    QString(127, QChar(0x00E9))},
        HostileCase{QString(300, QChar(0x00E9)) + QStringLiteral("/f"),
                    QString(127, QChar(0x00E9)) + QStringLiteral("/f")}));

TEST_F(FileSaverTest, CreatesTheSubFoldersANameAsksFor) {
  FileSaver saver;
  const QString path = save(saver, QStringLiteral("docs/2024/a.txt"), QByteArrayLiteral("x"));
  // The separators of the name survive as real folders, and the missing parents are made on the
  // way.
  EXPECT_EQ(path, destination() + QStringLiteral("/docs/2024/a.txt"));
  EXPECT_TRUE(QFileInfo(destination() + QStringLiteral("/docs/2024")).isDir());
}

TEST_F(FileSaverTest, ASubFolderThatWentBetweenTwoFilesIsMadeAgain) {
  FileSaver saver;
  EXPECT_FALSE(save(saver, QStringLiteral("docs/a.txt"), QByteArrayLiteral("a")).isEmpty());
  // The saver knows the folder now; the user deletes it (and makes a file of its name in
  // another round) before the next file of the folder arrives.
  ASSERT_TRUE(QDir(destination() + QStringLiteral("/docs")).removeRecursively());
  // What the saver remembers about "docs" is out of date here, so the save has to recover by
  // making the folder again. The following save shows that the folder is usable afterwards.
  EXPECT_EQ(save(saver, QStringLiteral("docs/b.txt"), QByteArrayLiteral("b")),
            destination() + QStringLiteral("/docs/b.txt"));
  EXPECT_EQ(save(saver, QStringLiteral("docs/c.txt"), QByteArrayLiteral("c")),
            destination() + QStringLiteral("/docs/c.txt"));
  EXPECT_EQ(entriesInDestination(),
            (QStringList{QStringLiteral("docs"), QStringLiteral("docs/b.txt"),
                         QStringLiteral("docs/c.txt")}));
  ASSERT_TRUE(QDir(destination() + QStringLiteral("/docs")).removeRecursively());
  QFile blocker(destination() + QStringLiteral("/docs"));
  // A plain file named "docs" makes it impossible to create the folder, so trying again cannot
  // help.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Tried again once, then it fails as it did before the saver knew the folder.
  EXPECT_TRUE(save(saver, QStringLiteral("docs/d.txt"), QByteArrayLiteral("d")).isEmpty());
  // The file in the way is left as it is, neither replaced nor removed.
  EXPECT_TRUE(QFileInfo(destination() + QStringLiteral("/docs")).isFile());
}

TEST_F(FileSaverTest, TakenNamesGetTheNextFreeCounter) {
  FileSaver saver;
  // A failed save gives an empty path and so an empty file name, which matches none of the
  // expectations.
  const auto savedName = [&](const QString& name) {
    return QFileInfo(save(saver, name, QByteArrayLiteral("x"))).fileName();
  };
  EXPECT_EQ(savedName(QStringLiteral("a.txt")), QStringLiteral("a.txt"));
  EXPECT_EQ(savedName(QStringLiteral("a.txt")), QStringLiteral("a (2).txt"));
  // A counter already in the name is continued, giving "a (3).txt" and not "a (2) (2).txt". The
  // next plain "a.txt" then finds 2 and 3 taken and gets 4.
  EXPECT_EQ(savedName(QStringLiteral("a (2).txt")), QStringLiteral("a (3).txt"));
  EXPECT_EQ(savedName(QStringLiteral("a.txt")), QStringLiteral("a (4).txt"));
  EXPECT_EQ(savedName(QStringLiteral("Photo.JPG")), QStringLiteral("Photo.JPG"));
  // The extension is lowercased only when a number is added; the first save kept "JPG" as it came.
  EXPECT_EQ(savedName(QStringLiteral("Photo.JPG")), QStringLiteral("Photo (2).jpg"));
  EXPECT_EQ(savedName(QStringLiteral("README")), QStringLiteral("README"));
  // Without an extension the counter goes at the very end.
  EXPECT_EQ(savedName(QStringLiteral("README")), QStringLiteral("README (2)"));
  // A folder of that name counts as taken too.
  ASSERT_TRUE(QDir().mkpath(destination() + QStringLiteral("/b.txt")));
  EXPECT_EQ(savedName(QStringLiteral("b.txt")), QStringLiteral("b (2).txt"));
}

// The name is composed before the free-name search, so a decomposed twin of a saved name is
// numbered, whether the saver's thread or the small-file path writes it.
TEST_F(FileSaverTest, ADecomposedTwinOfASavedNameGetsTheNextCounter) {
  // Both spellings look the same, but one holds a single code point and the other an "e" followed
  // by a combining accent. Their bytes differ, so a file system that compares bytes would accept
  // them side by side.
  const QString composed = QString::fromUtf8("caf\u00e9.txt");
  const QString decomposed = QString::fromUtf8("cafe\u0301.txt");
  FileSaver saver;
  EXPECT_EQ(QFileInfo(save(saver, composed, QByteArrayLiteral("1"))).fileName(), composed);
  EXPECT_EQ(QFileInfo(save(saver, decomposed, QByteArrayLiteral("2"))).fileName(),
            QString::fromUtf8("caf\u00e9 (2).txt"));

  // The third copy goes through start() and not open(), so that the other way of saving has to
  // compose the name as well.
  std::unique_ptr<SavingFile> small = saver.start({destination(), decomposed, {}, {}, {}});
  ASSERT_TRUE(writeAll(*small, QByteArrayLiteral("3")));
  std::exception_ptr error;
  runTask(small->finish(), &error);
  ASSERT_FALSE(error) << errorText(error).toStdString();
  EXPECT_EQ(small->fileName(), QString::fromUtf8("caf\u00e9 (3).txt"));

  // In name order: " (" sorts before ".".
  EXPECT_EQ(entriesInDestination(),
            (QStringList{QString::fromUtf8("caf\u00e9 (2).txt"),
                         QString::fromUtf8("caf\u00e9 (3).txt"), composed}));
}

TEST_F(FileSaverTest, ALongTakenNameStaysWithinTheLimitWhenNumbered) {
  FileSaver saver;
  // Each letter takes two bytes in UTF-8, so the name comes to 404 bytes and is cut even before it
  // is numbered.
  const QString name = QString(200, QChar(0x0436)) + QStringLiteral(".txt");
  const QString first = save(saver, name, QByteArrayLiteral("1"));
  const QString second = save(saver, name, QByteArrayLiteral("2"));
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  EXPECT_NE(first, second);
  EXPECT_LE(QFileInfo(second).fileName().toUtf8().size(), kMaxFileNameBytes);
  // The stem gives up room for the counter. Cutting after adding it would lose the number and lead
  // back to the taken name.
  EXPECT_TRUE(second.endsWith(QStringLiteral(" (2)")));
}

TEST_F(FileSaverTest, TwoUploadsOfOneNameNeverShareAFile) {
  FileSaver saver;
  // Both openings are requested before either is waited for, so the second cannot rely on the
  // first being finished.
  auto firstTask = saver.open({destination(), QStringLiteral("same.bin"), {}, {}, {}});
  auto secondTask = saver.open({destination(), QStringLiteral("same.bin"), {}, {}, {}});
  auto first = runTask(std::move(firstTask));
  auto second = runTask(std::move(secondTask));
  ASSERT_TRUE(first && *first);
  ASSERT_TRUE(second && *second);
  // The names are already settled at opening, before either body has been written.
  EXPECT_NE((*first)->path(), (*second)->path());

  ASSERT_TRUE(writeAll(**first, QByteArrayLiteral("first")));
  ASSERT_TRUE(writeAll(**second, QByteArrayLiteral("second")));
  // Finished in the opposite order to the opening, with different contents, so that swapped files
  // would show.
  runTask((*second)->finish());
  runTask((*first)->finish());
  EXPECT_EQ(readFile((*first)->path()), QByteArrayLiteral("first"));
  EXPECT_EQ(readFile((*second)->path()), QByteArrayLiteral("second"));
}

TEST_F(FileSaverTest, NeverOpensOrFollowsWhatIsAlreadyThere) {
  QFile existing(destination() + QStringLiteral("/keep.txt"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("original");
  existing.close();
  const QString outsideTarget = root_.path() + QStringLiteral("/outside.txt");
  // The link points at nothing, so an existence check that follows links would call the name free,
  // and writing through it would create the target outside the destination.
  ASSERT_TRUE(QFile::link(outsideTarget, destination() + QStringLiteral("/link.txt")));

  FileSaver saver;
  EXPECT_EQ(QFileInfo(save(saver, QStringLiteral("keep.txt"), "new")).fileName(),
            QStringLiteral("keep (2).txt"));
  EXPECT_EQ(QFileInfo(save(saver, QStringLiteral("link.txt"), "new")).fileName(),
            QStringLiteral("link (2).txt"));
  EXPECT_EQ(readFile(destination() + QStringLiteral("/keep.txt")), QByteArrayLiteral("original"));
  // The target must still be missing, which shows that nothing was written through the link.
  EXPECT_FALSE(QFileInfo::exists(outsideTarget));
}

}  // namespace
}  // namespace bryndle
