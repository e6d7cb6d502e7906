/*
 * Checks the rules that turn a requested name into folders and a file name that can be created
 * below a destination. legalFileName repairs a single segment, and resolveSaveTarget splits a
 * path, applies the same repairs to its segments and throws where a repair would hide an attempt
 * to leave the destination. candidateFileName then adds numbers within the byte limit, and
 * isInsideFolder compares finished paths. Most rules are tables of input and expected output; the
 * length, Unicode and numbering rules build their inputs in code.
 */
#include "util/native/file_name_rules.h"
#include "util/native/file_save_error.h"

#include <QDir>

#include <gtest/gtest.h>

namespace bryndle {
namespace {

// The length limit counts UTF-8 bytes, while QString::size() counts UTF-16 units: a Cyrillic
// letter is one unit but two bytes.
int utf8Bytes(const QString& text) { return static_cast<int>(text.toUtf8().size()); }

struct LegalCase {
  QString input;
  QString expected;
};

// Going through PrintToString escapes control characters, so a case with a newline or a NUL stays
// readable in the test output.
void PrintTo(const LegalCase& value, std::ostream* out) {
  *out << testing::PrintToString(value.input.toStdString());
}

class LegalFileNameTest : public testing::TestWithParam<LegalCase> {};

TEST_P(LegalFileNameTest, MakesALegalWindowsName) {
  EXPECT_EQ(legalFileName(GetParam().input), GetParam().expected);
}

// A trailing run of dots and blanks becomes a single "_", but forbidden and control characters are
// replaced one for one. Device names are matched without regard to case, on the part before the
// first dot: "Nul.tar.gz" gives "_.tar.gz", while "console.txt" and "my con.txt" stay. The input
// with a NUL passes its length of 7, since the text would otherwise end after "a".
INSTANTIATE_TEST_SUITE_P(
    Names, LegalFileNameTest,
    testing::Values(LegalCase{QStringLiteral("a:b?.txt"), QStringLiteral("a_b_.txt")},
                    LegalCase{QStringLiteral("<>\"|*.txt"), QStringLiteral("_____.txt")},
                    LegalCase{QStringLiteral("a/b\\c.txt"), QStringLiteral("a_b_c.txt")},
                    LegalCase{QStringLiteral("notes. "), QStringLiteral("notes_")},
                    LegalCase{QStringLiteral("evil.exe. . "), QStringLiteral("evil.exe_")},
                    LegalCase{QStringLiteral("CON.log"), QStringLiteral("_.log")},
                    LegalCase{QStringLiteral("con"), QStringLiteral("_")},
                    LegalCase{QStringLiteral("Nul.tar.gz"), QStringLiteral("_.tar.gz")},
                    LegalCase{QStringLiteral("com1.txt"), QStringLiteral("_.txt")},
                    LegalCase{QStringLiteral("LPT9"), QStringLiteral("_")},
                    LegalCase{QStringLiteral("com0.txt"), QStringLiteral("com0.txt")},
                    LegalCase{QStringLiteral("console.txt"), QStringLiteral("console.txt")},
                    LegalCase{QStringLiteral("my con.txt"), QStringLiteral("my con.txt")},
                    LegalCase{QString(), QStringLiteral("untitled")},
                    LegalCase{QStringLiteral("."), QStringLiteral("_")},
                    LegalCase{QStringLiteral(".."), QStringLiteral("_")},
                    LegalCase{QStringLiteral("...."), QStringLiteral("_")},
                    LegalCase{QString::fromUtf8("a\0b.txt", 7), QStringLiteral("a_b.txt")},
                    LegalCase{QStringLiteral("a\nb\tc\x1f\x7f.txt"), QStringLiteral("a_b_c__.txt")},
                    LegalCase{QStringLiteral(".hidden"), QStringLiteral(".hidden")},
                    LegalCase{QString::fromUtf8("фото.jpg"), QString::fromUtf8("фото.jpg")}));

// Every direction mark, override, isolate and zero-width character becomes "_", as a control
// character does, so that no name on disk reads other than it is.
TEST(LegalFileNameTest, ReplacesEveryHiddenFormatMark) {
  const char16_t marks[] = {0x061C, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C,
                            0x202D, 0x202E, 0x2060, 0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF};
  for (const char16_t mark : marks) {
    // With the override 0x202E, a display that honours it shows the rest reversed, so this name
    // would look like "photorcs.png" although it ends in ".scr".
    const QString name = QStringLiteral("photo") + QChar(mark) + QStringLiteral("gnp.scr");
    EXPECT_EQ(legalFileName(name), QStringLiteral("photo_gnp.scr")) << int(mark);
    // At the start and in a folder segment alike.
    EXPECT_EQ(legalFileName(QChar(mark) + QStringLiteral("a.txt")), QStringLiteral("_a.txt"));
    EXPECT_EQ(resolveSaveTarget(QStringLiteral("d") + QChar(mark) + QStringLiteral("/f")).folders,
              QStringList{QStringLiteral("d_")});
  }
  // Neighbours of the marks are ordinary characters and stay.
  for (const char16_t kept : {char16_t(0x061B), char16_t(0x2010), char16_t(0x2029),
                              char16_t(0x2061), char16_t(0x206A), char16_t(0xFEFE)}) {
    // These values sit directly beside a replaced one, such as 0x2010 after 0x200F, so a range
    // that is one too wide fails here.
    const QString name = QStringLiteral("a") + QChar(kept) + QStringLiteral("b");
    EXPECT_EQ(legalFileName(name), name) << int(kept);
  }
}

// The same visible name can be spelled with different code points. Bringing both spellings to one
// form keeps them from becoming two files on a file system that compares names byte by byte.
TEST(LegalFileNameTest, SavesNamesInNormalFormC) {
  const QString composed = QString::fromUtf8("caf\u00e9.txt");
  const QString decomposed = QString::fromUtf8("cafe\u0301.txt");
  // QString compares code units without normalising. If both literals were equal, the checks below
  // would prove nothing.
  ASSERT_NE(composed, decomposed);
  EXPECT_EQ(legalFileName(decomposed), composed);
  EXPECT_EQ(legalFileName(composed), composed);
  // Hangul jamo compose into their syllable; a folder segment is composed too.
  EXPECT_EQ(legalFileName(QString::fromUtf8("\u1100\u1161")), QString::fromUtf8("\uac00"));
  EXPECT_EQ(resolveSaveTarget(QString::fromUtf8("Re\u0301sume\u0301/cafe\u0301")).folders,
            QStringList{QString::fromUtf8("R\u00e9sum\u00e9")});
  // A mark between a letter and its accent: the accent is left on its own, the mark replaced.
  EXPECT_EQ(legalFileName(QString::fromUtf8("e\u202e\u0301")), QString::fromUtf8("e_\u0301"));
}

TEST(LegalFileNameTest, CutsALongNameToTheByteLimitAtACharacterBoundary) {
  // Two-byte characters: 200 of them are 400 bytes, so 127 fit.
  const QString cyrillic = QString(200, QChar(0x0436)) + QStringLiteral(".txt");
  // The limit is 255 bytes: 127 letters take 254, and one more would need 256. The cut runs from
  // the end of the whole name, so ".txt" is lost as well.
  const QString cut = legalFileName(cyrillic);
  EXPECT_EQ(cut, QString(127, QChar(0x0436)));
  EXPECT_LE(utf8Bytes(cut), kMaxFileNameBytes);

  // Four-byte characters are never split, not even their UTF-16 halves.
  QString emoji;
  // One such character is four bytes in UTF-8 and two UTF-16 units. Of the 400 bytes, 63
  // characters fit in 252, and a 64th would need 256.
  for (int i = 0; i < 100; ++i) emoji += QString::fromUtf8("\xF0\x9F\x99\x82");
  const QString cutEmoji = legalFileName(emoji);
  EXPECT_EQ(utf8Bytes(cutEmoji), 252);
  EXPECT_EQ(cutEmoji.toUcs4().size(), 63);
  // A high surrogate at the end would be the first half of a pair whose second half was cut away.
  EXPECT_FALSE(cutEmoji.back().isHighSurrogate());

  EXPECT_EQ(legalFileName(QString(300, u'a')), QString(255, u'a'));
}

TEST(LegalFileNameTest, ACutNeverEndsInADotOrBlank) {
  // The cut to 255 bytes leaves 254 letters and the dot, which then has to become "_". The rule
  // for trailing dots must therefore hold for the shortened name, not just for the full one.
  const QString name = QString(254, u'a') + QStringLiteral(". tail");
  EXPECT_EQ(legalFileName(name), QString(254, u'a') + u'_');
}

struct TargetCase {
  QString name;
  QStringList folders;
  QString fileName;
};

void PrintTo(const TargetCase& value, std::ostream* out) {
  *out << testing::PrintToString(value.name.toStdString());
}

class ResolveSaveTargetTest : public testing::TestWithParam<TargetCase> {};

TEST_P(ResolveSaveTargetTest, KeepsEverySegmentInsideTheDestination) {
  const SaveTarget target = resolveSaveTarget(GetParam().name);
  EXPECT_EQ(target.folders, GetParam().folders);
  EXPECT_EQ(target.fileName, GetParam().fileName);
}

// Empty and "." segments vanish before the last one, and ".." removes the folder before it, so
// "sub/../x" leaves just "x". A leading slash is dropped, which makes an absolute path relative to
// the destination. The last segment is always taken as the file name: ".." there becomes "_"
// instead of climbing, and an empty one becomes "untitled". ".. " with a blank is not a parent
// step but a name to repair.
INSTANTIATE_TEST_SUITE_P(
    Names, ResolveSaveTargetTest,
    testing::Values(
        TargetCase{QStringLiteral("a.txt"), {}, QStringLiteral("a.txt")},
        TargetCase{QStringLiteral("docs/2024/a.txt"),
                   {QStringLiteral("docs"), QStringLiteral("2024")},
                   QStringLiteral("a.txt")},
        TargetCase{QStringLiteral("docs\\2024\\a.txt"),
                   {QStringLiteral("docs"), QStringLiteral("2024")},
                   QStringLiteral("a.txt")},
        TargetCase{QStringLiteral("sub/../x"), {}, QStringLiteral("x")},
        TargetCase{QStringLiteral("./a/./b"), {QStringLiteral("a")}, QStringLiteral("b")},
        TargetCase{
            QStringLiteral("/etc/passwd"), {QStringLiteral("etc")}, QStringLiteral("passwd")},
        TargetCase{QStringLiteral("\\\\server\\share\\x"),
                   {QStringLiteral("server"), QStringLiteral("share")},
                   QStringLiteral("x")},
        TargetCase{QStringLiteral("a//b"), {QStringLiteral("a")}, QStringLiteral("b")},
        TargetCase{QStringLiteral("sub/.."), {QStringLiteral("sub")}, QStringLiteral("_")},
        TargetCase{QStringLiteral("docs/"), {QStringLiteral("docs")}, QStringLiteral("untitled")},
        // Folder segments follow the file-name rules too: no streams, devices or trailing dots.
        TargetCase{
            QStringLiteral("dir:stream/f"), {QStringLiteral("dir_stream")}, QStringLiteral("f")},
        TargetCase{QStringLiteral("aux/f"), {QStringLiteral("_")}, QStringLiteral("f")},
        TargetCase{QStringLiteral(".. /f"), {QStringLiteral("_")}, QStringLiteral("f")},
        TargetCase{QStringLiteral("...\\f"), {QStringLiteral("_")}, QStringLiteral("f")},
        TargetCase{QString::fromUtf8("a\0/f", 4), {QStringLiteral("a_")}, QStringLiteral("f")}));

// Depth is what counts, not the mere presence of "..": "sub/../../x" goes one folder down and two
// up, so it ends above the destination. A drive is refused in a later segment too, as
// "sub/D:x/evil" shows, whereas the longer "dir:stream" in the table above is merely repaired.
TEST(ResolveSaveTargetTest, RejectsNamesThatClimbOutOrNameADrive) {
  for (const QString& name :
       {QStringLiteral("../evil.txt"), QStringLiteral("../../evil.exe"),
        QStringLiteral("sub/../../x"), QStringLiteral("..\\..\\evil.exe"),
        QStringLiteral("a/b/../../../x"), QStringLiteral("C:/Windows/evil.dll"),
        QStringLiteral("c:\\evil"), QStringLiteral("sub/D:x/evil")}) {
    EXPECT_THROW(resolveSaveTarget(name), PathTraversalError) << name.toStdString();
  }
}

TEST(CandidateFileNameTest, CountsFromTheSecondCandidate) {
  // The first candidate is the name as given, with its upper-case extension; lower-casing comes
  // with the number.
  EXPECT_EQ(candidateFileName(QStringLiteral("a.TXT"), 1), QStringLiteral("a.TXT"));
  EXPECT_EQ(candidateFileName(QStringLiteral("a.TXT"), 2), QStringLiteral("a (2).txt"));
}

TEST(CandidateFileNameTest, ShortensTheBaseSoThatTheNumberFits) {
  const QString longName = QString(120, QChar(0x0436)) + QStringLiteral(".txt");  // 244 bytes
  const QString second = candidateFileName(longName, 2);
  EXPECT_LE(utf8Bytes(second), kMaxFileNameBytes);
  EXPECT_TRUE(second.endsWith(QStringLiteral(" (2).txt")));
  // Different counts must give different names, or a search for a free name would try the same one
  // again.
  EXPECT_NE(candidateFileName(longName, 3), second);

  // An extension that fills the limit alone is given up so that the number stays.
  const QString hugeExtension = QStringLiteral("a.") + QString(253, u'x');
  // The dot and 253 letters take 254 bytes, and " (7)" takes 4. That makes 258, over the limit of
  // 255 even with an empty base.
  const QString numbered = candidateFileName(hugeExtension, 7);
  EXPECT_LE(utf8Bytes(numbered), kMaxFileNameBytes);
  EXPECT_TRUE(numbered.endsWith(QStringLiteral(" (7)")));
}

TEST(IsInsideFolderTest, ComparesSegmentsNotPrefixes) {
  struct Case {
    QString folder;
    QString path;
    bool inside;
  };
  // Paths are tidied before the comparison, so doubled slashes and "x/.." do not matter.
  // "/home/u/dl2" shares the text of "/home/u/dl" but not its last segment. The folder itself does
  // not count as inside, however it is spelled, and case matters. The root is a case of its own
  // because it already ends in the separator.
  const Case cases[] = {
      {QStringLiteral("/home/u/dl"), QStringLiteral("/home/u/dl/a"), true},
      {QStringLiteral("/home/u/dl/"), QStringLiteral("/home/u/dl/x/../a"), true},
      {QStringLiteral("/home/u//dl"), QStringLiteral("/home/u/dl//a"), true},
      {QStringLiteral("/home/u/dl"), QStringLiteral("/home/u/dl2/a"), false},
      {QStringLiteral("/home/u/dl"), QStringLiteral("/home/u/dl/../a"), false},
      {QStringLiteral("/home/u/dl"), QStringLiteral("/home/u/dl"), false},
      {QStringLiteral("/home/u/dl"), QStringLiteral("/home/u/dl/"), false},
      {QStringLiteral("/home/u/dl"), QStringLiteral("/home/u/dl/."), false},
      {QStringLiteral("/home/u/dl"), QStringLiteral("/home/u"), false},
      {QStringLiteral("/home/u/dl"), QStringLiteral("/home/U/dl/a"), false},
      {QStringLiteral("/"), QStringLiteral("/a"), true},
      {QStringLiteral("/"), QStringLiteral("/"), false},
      // A relative folder is taken from the working folder, as the path is.
      {QStringLiteral("dl"), QDir::currentPath() + QStringLiteral("/dl/a"), true},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(isInsideFolder(test.folder, test.path), test.inside)
        << test.folder.toStdString() << " / " << test.path.toStdString();
  }
}

}  // namespace
}  // namespace bryndle
