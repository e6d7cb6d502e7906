/*
 * Tests the path from the list of installed applications to a file ready to send. The first test
 * covers the parameters and the key that lists are cached under; the next ones filter and sort a
 * list, fetch lists through a cache over a fake source, read package sizes from disk and convert
 * an application into a file entry. Cached results arrive late, so those tests ask once to start
 * the work, let the fake source or the event loop deliver, and then ask again.
 */
#include "provider/apk_provider.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/record_json.h"
#include "core/record_text.h"
#include "provider/cross_file_converters.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_installed_apps.h"

namespace bryndle {
namespace {

// The initializers must follow the order in which the struct declares its fields. The icon is not
// set here, so a test that needs one assigns it afterwards.
InstalledApplication app(const char* name, const char* package,
                         std::optional<QString> version = std::nullopt, QString path = {}) {
  return InstalledApplication{.packageName = QString::fromUtf8(package),
                              .appName = QString::fromUtf8(name),
                              .packageFilePath = std::move(path),
                              .versionName = std::move(version)};
}

// Keeps the order of the input, so comparing the result checks the sorting as well as the
// filtering.
QStringList packagesOf(const std::vector<InstalledApplication>& applications) {
  QStringList packages;
  for (const auto& application : applications) packages << application.packageName;
  return packages;
}

TEST(ApkProviderParamTest, ReadsWithoutTheMultiSelectFlagAndPrintsByTheRecordRules) {
  // The JSON has no selectMultipleApps, which reads as false; leaving out the other two flags
  // throws, as the next check shows.
  const ApkProviderParam read = fromJson<ApkProviderParam>(
      parseJson(R"({"query":"x","includeSystemApps":true,"onlyAppsWithLaunchIntent":false})"));
  EXPECT_EQ(read, (ApkProviderParam{QStringLiteral("x"), true, false, false}));
  EXPECT_THROW(fromJson<ApkProviderParam>(parseJson(R"({"query":"x"})")), DecodeError);
  EXPECT_EQ(ApkProviderParam{}, (ApkProviderParam{QString(), false, true, false}));
  EXPECT_EQ(
      toText(ApkProviderParam{}),
      QStringLiteral(
          "ApkProviderParam(query: , includeSystemApps: false, onlyAppsWithLaunchIntent: true, "
          "selectMultipleApps: false)"));
  // The key drops the query: typing another search text maps to the same cached list, while a
  // change of a flag maps to a different one.
  EXPECT_EQ(CachedApkProviderParam::of(ApkProviderParam{QStringLiteral("q"), true, false, true}),
            (CachedApkProviderParam{true, false, true}));
  EXPECT_NE(hashOf(CachedApkProviderParam{true, true, false}),
            hashOf(CachedApkProviderParam{false, true, false}));
}

TEST(ApkProviderTest, TheQueryMatchesNamesInLowerCaseAndPackagesAsTheyStandSortedByName) {
  const std::vector<InstalledApplication> installed{app("chrome", "org.example.browser"),
                                                    app("Maps", "com.android.chrome"),
                                                    app("Other", "com.Chrome.x"),
                                                    app("Zebra", "z.app"),
                                                    app("alpha", "a.app"),
                                                    app("Beta", "b.app")};
  struct Case {
    const char* query;
    QStringList expected;
  };
  // "  Chrome " is trimmed and lowered to "chrome". It matches the name "chrome" and the package
  // com.android.chrome, but not com.Chrome.x, whose capital C is compared as it stands. Sorting
  // goes by character code, so "Maps" comes before "chrome" and "Zebra" before "alpha". A query of
  // blanks filters nothing out.
  const Case cases[] = {
      {"  Chrome ", {QStringLiteral("com.android.chrome"), QStringLiteral("org.example.browser")}},
      {"",
       {QStringLiteral("b.app"), QStringLiteral("com.android.chrome"),
        QStringLiteral("com.Chrome.x"), QStringLiteral("z.app"), QStringLiteral("a.app"),
        QStringLiteral("org.example.browser")}},
      {"   ",
       {QStringLiteral("b.app"), QStringLiteral("com.android.chrome"),
        QStringLiteral("com.Chrome.x"), QStringLiteral("z.app"), QStringLiteral("a.app"),
        QStringLiteral("org.example.browser")}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(packagesOf(filterInstalledApps(installed, QString::fromUtf8(c.query))), c.expected);
  }
}

TEST(ApkProviderTest, EachKeyAsksTheSourceOnceAndAFailureStaysFailed) {
  test::FakeInstalledApps source;
  source.withoutSystemApps = {app("A", "a")};
  source.withSystemApps = {app("A", "a"), app("System", "s")};
  // Holds the answer back until release(), so the two listing calls below both meet a request
  // still under way and must share it.
  source.hold = true;
  ApkListCache cache(&source);
  const CachedApkProviderParam user{false, true, false};
  const CachedApkProviderParam all{true, true, false};
  EXPECT_FALSE(cache.listing(user).loaded);
  EXPECT_FALSE(cache.listing(user).loaded);
  EXPECT_EQ(source.calls(), 1);
  source.release();
  EXPECT_EQ(cache.listing(user).applications.size(), 1u);
  // The other key has no entry yet, so this asks the source a second time; the answer for the
  // first key is not reused.
  cache.listing(all);
  source.release();
  EXPECT_EQ(cache.listing(all).applications.size(), 2u);
  EXPECT_EQ(source.calls(), 2);
  EXPECT_TRUE(source.asked.back().includeSystemApps);

  test::FakeInstalledApps failing;
  failing.failure = QStringLiteral("no list");
  ApkListCache failed(&failing);
  failed.listing(user);
  // The failure is kept as the entry's result: asking again reports it without a new call to the
  // source, and loaded stays false.
  EXPECT_TRUE(failed.listing(user).failed);
  EXPECT_FALSE(failed.listing(user).loaded);
  EXPECT_EQ(failing.calls(), 1);

  ApkListCache sourceless(nullptr);
  sourceless.listing(user);
  // With no source the failure is awaited on the event loop. The listing call above must come
  // first, since the result of find is dereferenced unchecked.
  ASSERT_TRUE(test::processEventsUntil([&] { return sourceless.find(user)->failed; }, 2000));
}

TEST(ApkProviderTest, SizesAreReadOnceAndAnUnreadableOneStaysUnknown) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("base.apk"));
  {
    // The inner scope closes the file, which flushes its bytes to disk before the size is read by
    // path.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(2048, 'x'));
  }
  ApkSizeCache sizes;
  int reads = 0;
  QObject::connect(&sizes, &ApkSizeCache::sizeRead, [&] { ++reads; });
  // The first call for a path returns nothing and starts the read; the value is there once
  // sizeRead has been emitted.
  EXPECT_FALSE(sizes.size(file).has_value());
  const QString missing = dir.filePath(QStringLiteral("gone.apk"));
  EXPECT_FALSE(sizes.size(missing).has_value());
  // The signal also comes for the missing file, so two are expected although one size becomes
  // known.
  ASSERT_TRUE(test::processEventsUntil([&] { return reads == 2; }, 5000));
  EXPECT_EQ(sizes.size(file), 2048);
  EXPECT_FALSE(sizes.size(missing).has_value());
  // Gives a read wrongly started by the two calls above the chance to raise the count.
  test::drainEvents();
  EXPECT_EQ(reads, 2) << "a known or unreadable size is not read again";
}

TEST(ApkProviderTest, AnApplicationBecomesItsPackageFileUnderItsNameAndVersion) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("base.apk"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(300, 'x'));
  }
  struct Case {
    const char* name;
    std::optional<QString> version;
    std::optional<QByteArray> icon;
    const char* expectedName;
    std::optional<QByteArray> expectedThumbnail;
  };
  // Names are trimmed, a version adds " - v" and its text, and both kinds of slash become "_", so
  // "A/B\C" with version 1 gives "A_B_C - v1.apk". An empty icon counts as no thumbnail.
  const Case cases[] = {
      {"  Chrome ", QStringLiteral("120.0"), QByteArray("png"), "Chrome - v120.0.apk",
       QByteArray("png")},
      {"Notes", std::nullopt, std::nullopt, "Notes.apk", std::nullopt},
      {"Notes", QStringLiteral("2"), QByteArray(), "Notes - v2.apk", std::nullopt},
      {"A/B\\C", QStringLiteral("1"), std::nullopt, "A_B_C - v1.apk", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledApplication source = app(c.name, "p", c.version, file);
    source.icon = c.icon;
    const CrossFile item = test::runTask(CrossFileConverters::convertApplication(source));
    EXPECT_EQ(item.name, QString::fromUtf8(c.expectedName));
    EXPECT_EQ(item.fileType, FileType::apk);
    // The application carries no size, so the 300 comes from the file on disk.
    EXPECT_EQ(item.size, 300);
    EXPECT_EQ(item.path, file);
    EXPECT_EQ(item.thumbnail, c.expectedThumbnail);
  }
  // A package file that is gone makes the conversion throw instead of giving an entry without a
  // size.
  EXPECT_THROW(test::runTask(CrossFileConverters::convertApplication(
                   app("Gone", "g", {}, dir.filePath("gone.apk")))),
               CrossFileError);
}

}  // namespace
}  // namespace bryndle
