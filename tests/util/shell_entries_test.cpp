#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include "common/util/logger.h"
#include "util/auto_start_helper.h"
#include "util/context_menu_helper.h"
#include "util/desktop_launcher.h"
#include "util/native/run_registry.h"
#include "util/native/shell_link.h"
#include "util/platform_helpers.h"

namespace bryndle {
namespace {

QStringList& logLines() {
  static QStringList lines;
  return lines;
}

class LogCapture {
 public:
  LogCapture() {
    logLines().clear();
    initLogger(LogLevel::All);
    setLogSink([](const QString& text) { logLines().append(text); });
  }
  ~LogCapture() { setLogSink(nullptr); }
  bool contains(const QString& part) const {
    for (const QString& line : logLines()) {
      if (line.contains(part)) return true;
    }
    return false;
  }
};

class FakeRunRegistry : public RunRegistry {
 public:
  std::optional<QString> readValue(const QString& name) override {
    if (broken) throw RegistryError("cannot open");
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  void writeValue(const QString& name, const QString& data) override {
    if (broken) throw RegistryError("cannot open");
    values[name] = data;
  }
  void deleteValue(const QString& name) override {
    if (broken || !values.erase(name)) throw RegistryError("no such value");
  }
  std::map<QString, QString> values;
  bool broken = false;
};

class AutoStartTest : public ::testing::Test {
 protected:
  AutoStartHelper helper(TargetPlatform platform, const QString& executable) {
    AutoStartEnvironment environment;
    environment.platform = {platform, {}};
    environment.executablePath = executable;
    environment.registry = &registry;
    environment.autostartFolder = dir.path() + QStringLiteral("/autostart");
    return AutoStartHelper(environment);
  }
  QTemporaryDir dir;
  FakeRunRegistry registry;
};

TEST_F(AutoStartTest, WindowsRunValueHoldsTheQuotedPathAndHiddenFlag) {
  const QString exe = QStringLiteral("C:\\Program Files\\Skiffra\\bryndle.exe");
  AutoStartHelper autoStart = helper(TargetPlatform::Windows, exe);
  EXPECT_TRUE(autoStart.enable(true));
  EXPECT_EQ(registry.values.at(QStringLiteral("Skiffra")),
            QLatin1Char('"') + exe + QStringLiteral("\" --hidden"));
  EXPECT_TRUE(autoStart.isEnabled());
  EXPECT_TRUE(autoStart.isHidden());

  EXPECT_TRUE(autoStart.enable(false));
  EXPECT_EQ(registry.values.at(QStringLiteral("Skiffra")),
            QLatin1Char('"') + exe + QLatin1Char('"'));
  EXPECT_FALSE(autoStart.isHidden());

  // The program moved: the entry no longer starts this copy.
  EXPECT_FALSE(helper(TargetPlatform::Windows, QStringLiteral("D:\\bryndle.exe")).isEnabled());
}

TEST_F(AutoStartTest, DisablingTwiceAnswersFalseAndWarns) {
  for (const TargetPlatform platform : {TargetPlatform::Windows, TargetPlatform::Linux}) {
    AutoStartHelper autoStart = helper(platform, QStringLiteral("/opt/skiffra/bryndle"));
    ASSERT_TRUE(autoStart.enable(false));
    EXPECT_TRUE(autoStart.disable());
    LogCapture log;
    EXPECT_FALSE(autoStart.disable());
    EXPECT_TRUE(log.contains(QStringLiteral("Could disable auto start")));
    EXPECT_FALSE(autoStart.isEnabled());
  }
}

TEST_F(AutoStartTest, RegistryFailureAnswersFalseWithAWarning) {
  registry.broken = true;
  LogCapture log;
  EXPECT_FALSE(helper(TargetPlatform::Windows, QStringLiteral("C:\\a.exe")).enable(false));
  EXPECT_TRUE(log.contains(QStringLiteral("Could enable auto start")));
  EXPECT_THROW(helper(TargetPlatform::Windows, QStringLiteral("C:\\a.exe")).isEnabled(),
               RegistryError);
}

TEST_F(AutoStartTest, LinuxEntryStartsExactlyThisProgramWhateverItsPath) {
  const QStringList paths = {
      QStringLiteral("/usr/bin/bryndle"),
      QStringLiteral("/home/a b/it's $HOME/`x`/100% \"q\"/back\\slash;rm -rf ~/bryndle"),
  };
  for (const QString& exe : paths) {
    AutoStartHelper autoStart = helper(TargetPlatform::Linux, exe);
    ASSERT_TRUE(autoStart.enable(true)) << exe.toStdString();
    EXPECT_TRUE(autoStart.isEnabled());
    EXPECT_TRUE(autoStart.isHidden());

    QFile file(autoStart.desktopFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    const qsizetype start = text.indexOf(QStringLiteral("\nExec=")) + 6;
    const QString exec = text.mid(start, text.indexOf(QLatin1Char('\n'), start) - start);
    EXPECT_EQ(parseDesktopEntryExec(exec), (QStringList{exe, QStringLiteral("--hidden")}));

    EXPECT_TRUE(autoStart.enable(false));
    EXPECT_FALSE(autoStart.isHidden());
    EXPECT_FALSE(helper(TargetPlatform::Linux, exe + QStringLiteral("-moved")).isEnabled());
  }
}

TEST(DesktopEntryExecTest, EscapesReservedCharactersAndRefusesControlCharacters) {
  EXPECT_EQ(desktopEntryExec({QStringLiteral("/a b/c"), QStringLiteral("--hidden")}),
            QStringLiteral("\"/a b/c\" \"--hidden\""));
  EXPECT_EQ(desktopEntryExec({QStringLiteral("/x$y`z\"w\\v%u")}),
            QStringLiteral("\"/x\\\\$y\\\\`z\\\\\"w\\\\\\\\v%%u\""));
  EXPECT_FALSE(desktopEntryExec({QStringLiteral("/a\nb")}).has_value());
  EXPECT_EQ(
      parseDesktopEntryExec(QStringLiteral("plain %%arg \"two words\"")),
      (QStringList{QStringLiteral("plain"), QStringLiteral("%arg"), QStringLiteral("two words")}));
  EXPECT_FALSE(parseDesktopEntryExec(QStringLiteral("\"unterminated")).has_value());
  EXPECT_FALSE(parseDesktopEntryExec(QStringLiteral("bad\\q")).has_value());
}

class FakeShellLinkWriter : public ShellLinkWriter {
 public:
  void createShortcut(const QString& linkPath, const QString& targetPath) override {
    if (fail) throw ShellLinkError("COM refused");
    links.emplace_back(linkPath, targetPath);
    QFile file(linkPath);
    if (file.open(QIODevice::WriteOnly)) file.write(targetPath.toUtf8());
  }
  std::vector<std::pair<QString, QString>> links;
  bool fail = false;
};

class ContextMenuTest : public ::testing::Test {
 protected:
  ContextMenuHelper helper(TargetPlatform platform) {
    return ContextMenuHelper({{platform, {}}, appData, executable, &writer});
  }
  QTemporaryDir dir;
  QString appData = dir.path() + QStringLiteral("/Roaming $'`");
  QString executable = QStringLiteral("C:/Users/o'neil/$dir/`tick`/bryndle.exe");
  FakeShellLinkWriter writer;
};

TEST_F(ContextMenuTest, WindowsShortcutTargetsExactlyThisProgram) {
  ContextMenuHelper menu = helper(TargetPlatform::Windows);
  EXPECT_FALSE(menu.isEnabled());
  EXPECT_TRUE(menu.enable());
  ASSERT_EQ(writer.links.size(), 1u);
  EXPECT_EQ(writer.links[0].first,
            appData + QStringLiteral("/Microsoft/Windows/SendTo/Skiffra.lnk"));
  EXPECT_EQ(writer.links[0].second, executable);
  EXPECT_TRUE(menu.isEnabled());
  EXPECT_TRUE(menu.disable());
  EXPECT_FALSE(menu.isEnabled());
  EXPECT_TRUE(menu.disable());
}

TEST_F(ContextMenuTest, FailureIsLoggedAsSevereAndAnswersFalse) {
  writer.fail = true;
  LogCapture log;
  EXPECT_FALSE(helper(TargetPlatform::Windows).enable());
  EXPECT_TRUE(log.contains(
      QStringLiteral("[SEVERE] [ContextMenuHelper] Failed to enable context menu: COM refused")));
}

TEST_F(ContextMenuTest, LinuxHasNoSendToEntry) {
  ContextMenuHelper menu = helper(TargetPlatform::Linux);
  EXPECT_FALSE(menu.enable());
  EXPECT_FALSE(menu.isEnabled());
  EXPECT_FALSE(menu.disable());
  EXPECT_TRUE(writer.links.empty());
  EXPECT_FALSE(
      ContextMenuHelper({{TargetPlatform::Windows, {}}, QString(), executable, &writer}).enable());
}

class FakeLauncher : public DesktopLauncher {
 public:
  bool openUrl(const QUrl& url) override {
    urls.append(url);
    return urlAnswer;
  }
  bool startDetached(const QString& program, const QStringList& arguments) override {
    programs.append(program);
    argumentLists.append(arguments);
    return processAnswer;
  }
  QList<QUrl> urls;
  QStringList programs;
  QList<QStringList> argumentLists;
  bool urlAnswer = true;
  bool processAnswer = true;
};

TEST(OpenFileTest, OpensWithTheSystemAndReportsFailure) {
  FakeLauncher launcher;
  QStringList unopened;
  const auto report = [&](const QString& path) { unopened.append(path); };
  openFile(launcher, FileType::pdf, QStringLiteral("/tmp/a b;$(x).pdf"), report);
  ASSERT_EQ(launcher.urls.size(), 1);
  EXPECT_EQ(launcher.urls[0].toLocalFile(), QStringLiteral("/tmp/a b;$(x).pdf"));
  EXPECT_TRUE(unopened.isEmpty());

  launcher.urlAnswer = false;
  openFile(launcher, FileType::other, QStringLiteral("/tmp/x"), report);
  EXPECT_EQ(unopened, QStringList{QStringLiteral("/tmp/x")});

  openFile(launcher, FileType::apk, QStringLiteral("content://media/1"), report);
  EXPECT_EQ(launcher.urls.size(), 2);
  EXPECT_TRUE(launcher.programs.isEmpty());
}

TEST(OpenFolderTest, SelectsTheFileThroughEachPlatformsFileManager) {
  FakeLauncher launcher;
  openFolder(launcher, QStringLiteral("C:/Users/me/Downloads"), QStringLiteral("a,b.txt"),
             {TargetPlatform::Windows, {}});
  ASSERT_EQ(launcher.programs, QStringList{QStringLiteral("explorer.exe")});
  EXPECT_EQ(launcher.argumentLists[0],
            QStringList{QStringLiteral("/select,C:\\Users\\me\\Downloads\\a,b.txt")});

  FakeLauncher freedesktop;
  openFolder(freedesktop, QStringLiteral("/home/me/Downloads"), QStringLiteral("a,b c.txt"),
             {TargetPlatform::Linux, {}});
  ASSERT_EQ(freedesktop.programs, QStringList{QStringLiteral("dbus-send")});
  EXPECT_TRUE(freedesktop.argumentLists[0].contains(
      QStringLiteral("array:string:file:///home/me/Downloads/a%2Cb%20c.txt")));
  EXPECT_TRUE(freedesktop.urls.isEmpty());

  FakeLauncher noFileManager;
  noFileManager.processAnswer = false;
  openFolder(noFileManager, QStringLiteral("/home/me"), QStringLiteral("f"),
             {TargetPlatform::Linux, {}});
  ASSERT_EQ(noFileManager.urls.size(), 1);
  EXPECT_EQ(noFileManager.urls[0].toLocalFile(), QStringLiteral("/home/me"));
}

TEST(OpenFolderTest, PlainFolderOpensWithATrailingSlash) {
  FakeLauncher launcher;
  LogCapture log;
  openFolder(launcher, QStringLiteral("/srv/in"), std::nullopt, {TargetPlatform::Linux, {}});
  ASSERT_EQ(launcher.urls.size(), 1);
  EXPECT_EQ(launcher.urls[0].toLocalFile(), QStringLiteral("/srv/in/"));
  EXPECT_TRUE(log.contains(QStringLiteral("Open folder result: done, path: /srv/in/")));
}

TEST(PlatformHelpersTest, DestinationHasNoBackslashAndDeviceInfoFollowsThePlatform) {
  EXPECT_FALSE(getDefaultDestinationDirectory().contains(QLatin1Char('\\')));
  EXPECT_FALSE(getDefaultDestinationDirectory().isEmpty());
  EXPECT_EQ(getDeviceInfo({TargetPlatform::Windows, {}}),
            (DeviceInfoResult{DeviceType::desktop, QStringLiteral("Windows")}));
  EXPECT_EQ(getDeviceInfo({TargetPlatform::Linux, {}}).deviceType, DeviceType::desktop);
  EXPECT_FALSE(checkIfTv());
  EXPECT_EQ(getCacheDirectory(), QDir::tempPath());
}

}  // namespace
}  // namespace bryndle
