/*
 * Starts the built program as a separate process and judges it by the log lines on its standard
 * output. SetUp gives the process private folders, each test starts it with its own options, and
 * readUntil collects lines up to the one that marks the server start. The program is not expected
 * to end by itself, so TearDown kills it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace bryndle {
namespace {

// The program beside this test binary, started as a user would start it.
class ProgramStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = QCoreApplication::applicationDirPath() + QStringLiteral("/bryndle");
    // The skip leaves process_ unstarted, which TearDown recognises by its state.
    if (!QFileInfo::exists(program_)) GTEST_SKIP() << "bryndle is not built";
    // The program keeps its settings and keys in the user's folders: give it folders of its own.
    ASSERT_TRUE(home_.isValid());
    // The system environment is the base, so other variables the program needs stay in place and
    // just the folders change.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home_.path() + QStringLiteral("/cache"));
    process_.setProcessEnvironment(environment);
  }
  void TearDown() override {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  // Reads standard output until a line contains `marker`, for at most ten seconds.
  QStringList readUntil(const QString& marker) {
    QStringList lines;
    // A hundred rounds of at most 100 ms each make up the ten seconds.
    for (int round = 0; round < 100; ++round) {
      // canReadLine is true only for a complete line, so a half-written one waits for a later
      // round.
      while (process_.canReadLine()) {
        lines << QString::fromUtf8(process_.readLine()).chopped(1);
        // On success the marker is in the last line returned, which is why callers look at
        // lines.back().
        if (lines.back().contains(marker)) return lines;
      }
      // A quiet 100 ms alone does not end the wait; the process must have stopped as well.
      if (!process_.waitForReadyRead(100) && process_.state() == QProcess::NotRunning) break;
    }
    return lines;
  }

  // Members are destroyed in reverse order, so process_ goes before the folder it works in is
  // deleted.
  QTemporaryDir home_;
  QString program_;
  QProcess process_;
};

TEST_F(ProgramStartTest, VerboseStartLogsEveryStepInTheLineFormat) {
  process_.start(program_, {QStringLiteral("-v"), QStringLiteral("--no-such-option")});
  ASSERT_TRUE(process_.waitForStarted(5000));
  const QStringList lines = readUntil(QStringLiteral("[Init] Starting the server"));
  ASSERT_FALSE(lines.isEmpty());
  ASSERT_TRUE(lines.back().contains(QStringLiteral("[Init] Starting the server")))
      << lines.join(u'\n').toStdString();

  static const QRegularExpression format(QStringLiteral(
      R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}(\d{3})? ( *\[[A-Z]+\]) \[\w+\] .+$)"));
  for (const auto& line : lines) {
    const auto match = format.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    // Levels are padded on the left to the width of "[WARNING]", 9 characters: "[INFO]" has 6 and
    // gets 3 blanks. With the separating blank that makes the 4 blanks searched for below.
    EXPECT_EQ(match.captured(2).size(), 9) << line.toStdString();
  }
  EXPECT_TRUE(lines.front().contains(QStringLiteral("    [INFO] [Init] Starting version")));
  EXPECT_EQ(lines.filter(QStringLiteral("    [FINE] [Init] Start-up finished")).size(), 1);
  EXPECT_EQ(process_.state(), QProcess::Running);  // an unknown option is no reason to stop
}

TEST_F(ProgramStartTest, HiddenStartStillStartsTheServices) {
  process_.start(program_, {QStringLiteral("--hidden"), QStringLiteral("--verbose")});
  ASSERT_TRUE(process_.waitForStarted(5000));
  const QStringList lines = readUntil(QStringLiteral("[Init] Starting the server"));
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.back().contains(QStringLiteral("[Init] Starting the server")))
      << lines.join(u'\n').toStdString();
}

}  // namespace
}  // namespace bryndle
