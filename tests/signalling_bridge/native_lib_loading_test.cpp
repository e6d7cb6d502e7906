#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <link.h>

#include "stand_in.h"

namespace bryndle::signalling_bridge {
namespace {

using test::finish;
using test::StandIn;

QString programFolderLibrary() {
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(nativeLibraryFileName());
}

// A real shared library of the system that has none of the library's entries.
QString foreignLibrary() {
  QString found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const QString name = QString::fromLocal8Bit(info->dlpi_name);
        if (name.contains(QLatin1String("/libz.so"))) {
          *static_cast<QString*>(data) = name;
          return 1;
        }
        return 0;
      },
      &found);
  return found;
}

QString initError(NativeLib& lib) {
  try {
    lib.init();
  } catch (const NativeLibError& error) {
    return error.message();
  }
  return {};
}

TEST(NativeLibLoading, LoadsTheStandInFromTheProgramFolder) {
  NativeLib lib;
  ASSERT_NO_THROW(lib.init());
  EXPECT_TRUE(lib.isReady());
  EXPECT_EQ(lib.libraryPath(), programFolderLibrary());
}

// Start-up's step: a ready binding, or an error that the error screen can show with its trace.
TEST(NativeLibLoading, StartUpGetsAReadyBindingOrAnErrorWithItsTrace) {
  const auto lib = initNativeLib();
  ASSERT_NE(lib, nullptr);
  EXPECT_TRUE(lib->isReady());

  NativeLibOptions nowhere;
  nowhere.systemSearch = false;
  try {
    initNativeLib(nowhere);
    FAIL() << "loaded a library from nowhere";
  } catch (const NativeLibError& error) {
    EXPECT_TRUE(error.message().contains(QLatin1String("libbryndle.so is missing")));
    EXPECT_FALSE(error.stackTrace().isEmpty());
  }
}

TEST(NativeLibLoading, CallsBeforeInitialisationFailAtOnce) {
  NativeLib lib;
  const auto keyPair = finish(lib.generateKeyPair());
  ASSERT_TRUE(keyPair.error.has_value());
  EXPECT_TRUE(keyPair.error->contains(QLatin1String("not initialised")));

  auto messages =
      test::collect(lib.connect(QStringLiteral("wss://x/v1/ws"), {}, QStringLiteral("k"), {}));
  ASSERT_TRUE(bryndle::test::processEventsUntil([&] { return messages->done; }));
  ASSERT_EQ(messages->errors.size(), 1);
  EXPECT_TRUE(messages->errors[0].contains(QLatin1String("not initialised")));
}

TEST(NativeLibLoading, SecondInitialisationFails) {
  NativeLib lib;
  lib.init();
  EXPECT_TRUE(initError(lib).contains(QLatin1String("already initialised")));
  EXPECT_TRUE(lib.isReady());
}

TEST(NativeLibLoading, ASecondBindingCannotTakeTheLibraryOver) {
  NativeLib first;
  first.init();
  NativeLib second;
  EXPECT_TRUE(initError(second).contains(QLatin1String("already in use")));
  EXPECT_FALSE(second.isReady());
  EXPECT_TRUE(first.isReady());
}

TEST(NativeLibLoading, DifferentInterfaceHashNamesBothNumbers) {
  StandIn standIn;
  ASSERT_TRUE(standIn.ok());
  standIn.setInterfaceHash(0x1234);
  NativeLib lib;
  const QString error = initError(lib);
  standIn.setInterfaceHash(0);
  EXPECT_TRUE(error.contains(QLatin1String("0x0000000000001234"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QLatin1String("0x7a4e19d2c6b3f085"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QLatin1String("out of step")));
  EXPECT_FALSE(lib.isReady());
  // Nothing was left attached: a binding that meets the right hash starts.
  NativeLib again;
  EXPECT_NO_THROW(again.init());
}

struct LoadFailure {
  const char* name;
  // Fills the folder the binding is pointed at; may skip the test.
  std::function<void(const QString& folder)> prepare;
  const char* messagePart;
};

class NativeLibLoadFailure : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(NativeLibLoadFailure, FailsWithAClearMessage) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  GetParam().prepare(folder.path());
  if (::testing::Test::IsSkipped()) return;
  NativeLibOptions options;
  options.folders = {folder.path()};
  options.systemSearch = false;
  options.fileName = nativeLibraryFileName();
  NativeLib lib(options);
  const QString error = initError(lib);
  EXPECT_TRUE(error.contains(QLatin1String(GetParam().messagePart))) << error.toStdString();
  EXPECT_FALSE(lib.isReady());
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, NativeLibLoadFailure,
    ::testing::Values(LoadFailure{"Missing", [](const QString&) {}, "is missing"},
                      LoadFailure{"NotALibrary",
                                  [](const QString& folder) {
                                    QFile file(
                                        QDir(folder).absoluteFilePath(nativeLibraryFileName()));
                                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                    file.write("this is no shared object");
                                  },
                                  "Could not load"},
                      LoadFailure{"LacksTheEntries",
                                  [](const QString& folder) {
                                    const QString foreign = foreignLibrary();
                                    if (foreign.isEmpty()) GTEST_SKIP() << "no libz loaded";
                                    ASSERT_TRUE(QFile::copy(foreign, QDir(folder).absoluteFilePath(
                                                                         nativeLibraryFileName())));
                                  },
                                  "lacks the entry bryndle_interface_hash"}),
    [](const auto& info) { return std::string(info.param.name); });

// The current folder is never searched, neither as a relative folder nor through the
// loader's search path.
TEST(NativeLibLoading, NeverLoadsFromTheCurrentFolder) {
  QTemporaryDir folder;
  ASSERT_TRUE(QFile::copy(programFolderLibrary(),
                          QDir(folder.path()).absoluteFilePath(nativeLibraryFileName())));
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder.path()));
  const QByteArray searchPath = qgetenv("LD_LIBRARY_PATH");
  const bool hadSearchPath = qEnvironmentVariableIsSet("LD_LIBRARY_PATH");
  qputenv("LD_LIBRARY_PATH", ":/nonexistent");

  NativeLibOptions options;
  options.folders = {QStringLiteral("."), QString()};
  options.systemSearch = true;
  options.fileName = nativeLibraryFileName();
  NativeLib lib(options);
  const QString error = initError(lib);

  if (hadSearchPath) {
    qputenv("LD_LIBRARY_PATH", searchPath);
  } else {
    qunsetenv("LD_LIBRARY_PATH");
  }
  QDir::setCurrent(previous);
  EXPECT_FALSE(lib.isReady());
  EXPECT_TRUE(error.contains(QLatin1String("is missing"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QLatin1String("relative folder"))) << error.toStdString();
}

}  // namespace
}  // namespace bryndle::signalling_bridge
