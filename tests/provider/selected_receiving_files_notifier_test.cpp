#include "provider/selected_receiving_files_notifier.h"

#include "common/util/windows_file_name.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace bryndle {
namespace {

// Stands in for the offered-file record: the notifier reads only its id and name.
struct OfferedFile {
  QString id;
  QString fileName;
};

QList<OfferedFile> offeredFiles(int count) {
  QList<OfferedFile> files;
  for (int i = 0; i < count; ++i) {
    files.append({QStringLiteral("id%1").arg(i), QStringLiteral("file%1.txt").arg(i)});
  }
  return files;
}

QStringList names(const ReceiveSelection& selection) {
  QStringList result;
  for (const auto& [fileId, name] : selection) result.append(name);
  return result;
}

QStringList ids(const ReceiveSelection& selection) {
  QStringList result;
  for (const auto& [fileId, name] : selection) result.append(fileId);
  return result;
}

QString chosenName(const ReceiveSelection& selection, const QString& fileId) {
  const QString* name = selection.find(fileId);
  return name ? *name : QStringLiteral("<not chosen>");
}

TEST(SelectedReceivingFilesNotifierTest, SetFilesChoosesEveryFileUnderItsOfferedName) {
  SelectedReceivingFilesNotifier notifier;
  int changes = 0;
  QObject context;
  notifier.watch(&context, [&changes](const ReceiveSelection&) { ++changes; });

  notifier.setFiles(QList<OfferedFile>{{QStringLiteral("b"), QStringLiteral("b.png")},
                                       {QStringLiteral("a"), QStringLiteral("dir/a.txt")}});
  EXPECT_EQ(ids(notifier.state()), (QStringList{"b", "a"}));
  EXPECT_EQ(names(notifier.state()), (QStringList{"b.png", "dir/a.txt"}));
  EXPECT_EQ(changes, 1);
}

TEST(SelectedReceivingFilesNotifierTest, SelectUnselectAndRenameKeepTheOrderOfChoosing) {
  SelectedReceivingFilesNotifier notifier;
  const auto files = offeredFiles(3);
  notifier.setFiles(files);
  notifier.rename(QStringLiteral("id1"), QStringLiteral("renamed.txt"));
  EXPECT_EQ(chosenName(notifier.state(), QStringLiteral("id1")), QStringLiteral("renamed.txt"));

  // Choosing a chosen file again restores its offered name in its place.
  notifier.select(files[1]);
  EXPECT_EQ(ids(notifier.state()), (QStringList{"id0", "id1", "id2"}));
  EXPECT_EQ(chosenName(notifier.state(), QStringLiteral("id1")), QStringLiteral("file1.txt"));

  notifier.unselect(QStringLiteral("id0"));
  EXPECT_FALSE(notifier.state().contains(QStringLiteral("id0")));
  notifier.select(files[0]);
  EXPECT_EQ(ids(notifier.state()), (QStringList{"id1", "id2", "id0"}));
}

TEST(SelectedReceivingFilesNotifierTest, RenamingAFileThatIsNotChosenFailsAndChangesNothing) {
  SelectedReceivingFilesNotifier notifier;
  notifier.setFiles(offeredFiles(2));
  const ReceiveSelection before = notifier.state();
  EXPECT_THROW(notifier.rename(QStringLiteral("missing"), QStringLiteral("x")), NotChosenError);
  EXPECT_EQ(notifier.state(), before);
  EXPECT_EQ(ids(notifier.state()), ids(before));
}

TEST(SelectedReceivingFilesNotifierTest, RandomNamesAreUuidsKeepingTheLowerCasedExtension) {
  SelectedReceivingFilesNotifier notifier;
  notifier.setFiles(QList<OfferedFile>{{QStringLiteral("a"), QStringLiteral("Photo.JPG")},
                                       {QStringLiteral("b"), QStringLiteral("README")},
                                       {QStringLiteral("c"), QStringLiteral("Photo.JPG")}});
  notifier.applyRandom();
  const QStringList renamed = names(notifier.state());
  const QRegularExpression uuid(QStringLiteral(
      "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.(jpg|)$"));
  for (const QString& name : renamed)
    EXPECT_TRUE(uuid.match(name).hasMatch()) << name.toStdString();
  EXPECT_TRUE(renamed[0].endsWith(QStringLiteral(".jpg")));
  EXPECT_TRUE(renamed[1].endsWith(u'.'));
  EXPECT_NE(renamed[0], renamed[2]);
  EXPECT_EQ(ids(notifier.state()), (QStringList{"a", "b", "c"}));
}

TEST(SelectedReceivingFilesNotifierTest, GeneratedNamesNeverReachAnotherFolderOrADevice) {
  // Offered names that a hostile sender chose: the extension is read from the last path
  // segment, and one that no folder can hold is dropped.
  const QList<OfferedFile> hostile{
      {QStringLiteral("a"), QStringLiteral("x.y/../../etc")},
      {QStringLiteral("b"), QStringLiteral("a.b:c")},
      {QStringLiteral("c"), QStringLiteral("dir\\photo.JPG")},
      {QStringLiteral("d"), QStringLiteral("a.") + QString(300, u'e')}};
  for (bool random : {false, true}) {
    SelectedReceivingFilesNotifier notifier;
    notifier.setFiles(hostile);
    if (random)
      notifier.applyRandom();
    else
      notifier.applyCounter(false, QStringLiteral("n"), false);
    for (const QString& name : names(notifier.state())) {
      EXPECT_TRUE(isValidWindowsFileName(name)) << name.toStdString();
      EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
          << name.toStdString();
    }
    if (!random) {
      EXPECT_EQ(names(notifier.state()), (QStringList{"n1.", "n2.", "n3.jpg", "n4."}));
    }
  }
}

struct CounterCase {
  int files;
  bool padZero;
  const char* first;
  const char* last;
};

void PrintTo(const CounterCase& value, std::ostream* out) {
  *out << value.files << " files, padding " << value.padZero;
}

class ApplyCounterTest : public testing::TestWithParam<CounterCase> {};

TEST_P(ApplyCounterTest, NumbersBehindThePrefixWithTheWidthOfTheCount) {
  SelectedReceivingFilesNotifier notifier;
  notifier.setFiles(offeredFiles(GetParam().files));
  notifier.applyCounter(GetParam().padZero, QStringLiteral("img-"), false);
  const QStringList renamed = names(notifier.state());
  EXPECT_EQ(renamed.first(), QString::fromUtf8(GetParam().first));
  EXPECT_EQ(renamed.last(), QString::fromUtf8(GetParam().last));
}

INSTANTIATE_TEST_SUITE_P(Counts, ApplyCounterTest,
                         testing::Values(CounterCase{12, true, "img-01.txt", "img-12.txt"},
                                         CounterCase{12, false, "img-1.txt", "img-12.txt"},
                                         CounterCase{9, true, "img-1.txt", "img-9.txt"},
                                         CounterCase{9, false, "img-1.txt", "img-9.txt"}));

TEST(ApplyCounterTest, SortingNumbersByCurrentNameAndReordersTheChoice) {
  SelectedReceivingFilesNotifier notifier;
  notifier.setFiles(QList<OfferedFile>{{QStringLiteral("z"), QStringLiteral("b.PNG")},
                                       {QStringLiteral("y"), QStringLiteral("a.png")},
                                       {QStringLiteral("x"), QStringLiteral("B.png")},
                                       {QStringLiteral("w"), QStringLiteral("notes")}});
  notifier.applyCounter(false, QStringLiteral("p"), true);
  // Character-code order puts capitals first.
  EXPECT_EQ(ids(notifier.state()), (QStringList{"x", "y", "z", "w"}));
  EXPECT_EQ(names(notifier.state()), (QStringList{"p1.png", "p2.png", "p3.png", "p4."}));

  notifier.applyCounter(false, QStringLiteral("q"), false);
  EXPECT_EQ(ids(notifier.state()), (QStringList{"x", "y", "z", "w"}));
}

}  // namespace
}  // namespace bryndle
