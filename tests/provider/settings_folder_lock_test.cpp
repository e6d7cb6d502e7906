#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

#include <qcoro/qcorotask.h>

#include "provider/settings_folder_lock.h"
#include "support/event_loop.h"

namespace bryndle {
namespace {

using namespace std::chrono_literals;

// An acquire running on the event loop; `done` once it answered.
struct PendingLock {
  bool done = false;
  std::unique_ptr<QLockFile> lock;
};

QCoro::Task<> acquireInto(QString folder, std::chrono::milliseconds maxWait,
                          std::shared_ptr<PendingLock> pending) {
  pending->lock = co_await SettingsFolderLock::acquire(std::move(folder), maxWait);
  pending->done = true;
}

std::shared_ptr<PendingLock> startAcquire(const QString& folder,
                                          std::chrono::milliseconds maxWait) {
  auto pending = std::make_shared<PendingLock>();
  acquireInto(folder, maxWait, pending);
  return pending;
}

TEST(SettingsFolderLockTest, ASecondStartWaitsUntilTheFirstLetsGo) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/config/Skiffra");
  const auto first = startAcquire(folder, 5s);
  ASSERT_TRUE(test::processEventsUntil([&] { return first->done; }, 5000));
  ASSERT_TRUE(first->lock);
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/settings.lock")));

  const auto second = startAcquire(folder, 20s);
  // It keeps waiting while the first holds the lock (a few polls), and the event loop runs.
  int turns = 0;
  test::processEventsUntil([&] { return ++turns > 0 && second->done; }, 300);
  EXPECT_FALSE(second->done);
  EXPECT_GT(turns, 3);
  first->lock.reset();
  ASSERT_TRUE(test::processEventsUntil([&] { return second->done; }, 5000));
  EXPECT_TRUE(second->lock);

  // Held and not let go within the bound: the start goes on without it.
  const auto third = startAcquire(folder, 200ms);
  ASSERT_TRUE(test::processEventsUntil([&] { return third->done; }, 5000));
  EXPECT_FALSE(third->lock);
}

TEST(SettingsFolderLockTest, ALockLeftByAProcessThatEndedIsTakenAtOnce) {
  QTemporaryDir dir;
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  {
    QFile file(dir.path() + QStringLiteral("/settings.lock"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(child) + "\nbryndle\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
  }
  const auto pending = startAcquire(dir.path(), 2s);
  ASSERT_TRUE(test::processEventsUntil([&] { return pending->done; }, 5000));
  EXPECT_TRUE(pending->lock);
}

TEST(SettingsFolderLockTest, ThePortableFileMovesTheLockBesideTheProgram) {
  QTemporaryDir dir;
  SettingsLocations locations;
  locations.appDataFolder = dir.path() + QStringLiteral("/config");
  locations.executableFolder = dir.path() + QStringLiteral("/program");
  const PlatformEnvironment desktop{TargetPlatform::Linux, QStringLiteral("x11")};
  EXPECT_EQ(SettingsFolderLock::folderFor(locations, desktop),
            dir.path() + QStringLiteral("/config/Skiffra"));
  ASSERT_TRUE(QDir().mkpath(locations.executableFolder));
  QFile portable(locations.portableFile());
  ASSERT_TRUE(portable.open(QIODevice::WriteOnly));
  portable.close();
  EXPECT_EQ(SettingsFolderLock::folderFor(locations, desktop), locations.executableFolder);
  EXPECT_EQ(SettingsFolderLock::folderFor(locations, {TargetPlatform::Android, {}}),
            dir.path() + QStringLiteral("/config/Skiffra"));
}

}  // namespace
}  // namespace bryndle
