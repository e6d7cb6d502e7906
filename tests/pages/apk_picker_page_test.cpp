/*
 * Runs the app picker on an overridden Android platform and checks what it loads, filters, lets
 * the user choose and finally adds to the files to send. A test starts it with pick(), works the
 * page through its named child widgets, and learns from the picked flag when the picker's
 * coroutine has ended. The fake list of installed applications can hold back or fail its answer
 * and records each request, which makes the loading state visible and tells a cached list from a
 * new one.
 */
#include "pages/apk_picker_page.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "common/util/logger.h"
#include "config/screen_dependencies.h"
#include "pages/pickers.h"
#include "pages/settings_tab.h"
#include "support/event_loop.h"
#include "support/screen_fixture.h"
#include "util/platform.h"

namespace bryndle {
namespace {

// The log sink is a plain function, so its lines are kept at namespace level and cleared in SetUp
// for each test.
QStringList gApkPickerLog;
void captureApkPickerLog(const QString& line) { gApkPickerLog << line; }

// Both arguments are taken by value so that they live in the coroutine's frame after pick() has
// returned. The shared flag lets a picker that ends late write to its own flag, even when a later
// pick() has replaced the fixture's.
QCoro::Task<> noteTheEnd(QCoro::Task<> task, std::shared_ptr<bool> ended) {
  co_await std::move(task);
  *ended = true;
}

// The app picker as the send screen's "App" button opens it on a phone, over the fake list
// of installed applications; every package file exists, so adding them succeeds.
class ApkPickerPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setLogSink(&captureApkPickerLog);
    gApkPickerLog.clear();
    // The names and packages cross over on purpose: "chrome" is the name of one app, part of
    // another's package in lower case, and part of the third's with a capital. A search can thus
    // show which field matched and how case was treated.
    fixture.plugins.installedApps.withoutSystemApps = {
        application("chrome", "org.example.browser", "120"),
        application("Maps", "com.android.chrome", "3.1"),
        application("Other", "com.Chrome.x", std::nullopt)};
    fixture.plugins.installedApps.withSystemApps = fixture.plugins.installedApps.withoutSystemApps;
    fixture.plugins.installedApps.withSystemApps.push_back(
        application("Settings", "com.android.settings", "14"));
    fixture.showRoot(QSize(500, 700));
  }
  void TearDown() override { setLogSink(nullptr); }

  // Writes a real file of 2048 bytes named after the package, which gives the size "2.0 KB" in the
  // details line. Two applications with the same package share one file.
  plugins::InstalledApplication application(const char* name, const char* package,
                                            std::optional<const char*> version) {
    const QString path = dir.filePath(QString::fromLatin1(package) + QStringLiteral(".apk"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'a'));
    return plugins::InstalledApplication{
        .packageName = QString::fromUtf8(package),
        .appName = QString::fromUtf8(name),
        .packageFilePath = path,
        .versionName =
            version ? std::optional<QString>(QString::fromUtf8(*version)) : std::nullopt};
  }

  // Runs the picker as the send screen does and answers the page it pushed.
  ApkPickerPage* pick() {
    // A fresh flag for each run, so that a second pick() in one test does not start out as ended.
    picked = std::make_shared<bool>(false);
    // The task is dropped on purpose: a QCoro task starts when called and runs on without its
    // handle. Awaiting it here would block, since the picker ends only after its page has closed.
    static_cast<void>(noteTheEnd(pickFile(pickerDependencies(*fixture.context),
                                          PickFileAction{FilePickerOption::app, fixture.root}),
                                 picked));
    // Waits for the push animation, for at most 3 seconds, so that later clicks meet a page at
    // rest. Where no page was pushed, page() then gives null.
    test::processEventsUntil([&] { return !fixture.navigator().isAnimating(); }, 3000);
    return page();
  }
  // Looked up anew on each call, so it turns null as soon as another route is on top. Helpers that
  // use the page without a check need an open picker.
  ApkPickerPage* page() const {
    ScreenRoute* top = fixture.context->navigator->top();
    return top && top->name() == QStringLiteral("apkPicker")
               ? qobject_cast<ApkPickerPage*>(top->widget())
               : nullptr;
  }
  template <class T>
  T* child(const char* name) const {
    return page() ? page()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  QString countText() const { return child<QLabel>("apkCount")->text(); }
  QStringList shownPackages() const {
    QStringList packages;
    const auto* model = page()->model();
    for (int row = 0; row < model->rowCount(); ++row)
      packages << model->applicationAt(row).packageName;
    return packages;
  }
  // Clicks the middle of the row in viewport coordinates, as visualRect gives them, so the row
  // must be laid out and in view.
  void tap(int row) {
    auto* list = child<QListView>("apkList");
    const QRect rect = list->visualRect(page()->model()->index(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    test::drainEvents();
  }
  void type(const QString& text) {
    auto* field = child<QLineEdit>("apkSearchField");
    field->setText(text);
    test::drainEvents();
  }
  QStringList selectedNames() const {
    QStringList names;
    // Keeps the order in which the files were added, which the multi-select test relies on.
    for (const CrossFile& item : fixture.context->selectedSendingFiles->state()) names << item.name;
    return names;
  }

  QTemporaryDir dir;
  // Declared before the fixture, so the platform is already Android while the screens are built
  // and remains so until they are destroyed.
  ScopedPlatformOverride android{PlatformEnvironment{TargetPlatform::Android, {}}};
  test::ScreenFixture fixture;
  // Whether the last picker has ended.
  std::shared_ptr<bool> picked;
};

TEST_F(ApkPickerPageTest,
       OnAndroidTheAppPickerOpensLoadingWithTheSearchFocusedAndEndsWhenThePageGoes) {
  // Holding the answer keeps the page in its loading state long enough to be checked; release()
  // then delivers the list.
  fixture.plugins.installedApps.hold = true;
  ApkPickerPage* opened = pick();
  ASSERT_NE(opened, nullptr);
  // Asks the window for its focus widget, which does not need the window to be active, as
  // hasFocus() would.
  EXPECT_EQ(opened->window()->focusWidget(), child<QLineEdit>("apkSearchField"));
  EXPECT_TRUE(opened->isLoading());
  EXPECT_EQ(countText(), QStringLiteral("0 Apps"));
  EXPECT_TRUE(child<QWidget>("apkLoading")->isVisible());
  EXPECT_EQ(child<QLabel>("apkSelectMultipleLabel")->text(),
            QStringLiteral("Select Multiple Apps"));
  EXPECT_EQ(child<QAction>("apkExcludeSystemApps")->text(), QStringLiteral("Exclude system apps"));
  EXPECT_TRUE(child<QAction>("apkExcludeSystemApps")->isChecked());
  EXPECT_EQ(child<QAction>("apkExcludeNonLaunchableApps")->text(),
            QStringLiteral("Exclude non-launchable apps"));
  EXPECT_TRUE(child<QAction>("apkExcludeNonLaunchableApps")->isChecked());
  EXPECT_EQ(child<QWidget>("apkSearchHeader")->height(), 80);
  EXPECT_EQ(child<QWidget>("apkBottomSpace")->height(), 50);

  fixture.plugins.installedApps.release();
  test::drainEvents();
  EXPECT_FALSE(opened->isLoading());
  EXPECT_EQ(countText(), QStringLiteral("3 Apps"));
  // Sorted by package without regard to case: "com.android.chrome" comes before "com.Chrome.x",
  // although a capital C would sort first by character code. Rows 0, 1 and 2 are therefore Maps,
  // Other and chrome, which the taps in other tests count on.
  EXPECT_EQ(shownPackages(),
            (QStringList{QStringLiteral("com.android.chrome"), QStringLiteral("com.Chrome.x"),
                         QStringLiteral("org.example.browser")}));
  EXPECT_FALSE(*picked) << "the picker waits until the page is closed";
  fixture.navigator().maybePop();
  ASSERT_TRUE(test::processEventsUntil([&] { return *picked; }, 3000));
  EXPECT_TRUE(selectedNames().isEmpty());
}

TEST_F(ApkPickerPageTest, OnADesktopNoAppPickerOpens) {
  // Overrides the fixture's Android setting for this test only. The picker must then end at once,
  // without a page and without asking for the list.
  const ScopedPlatformOverride desktop(PlatformEnvironment{TargetPlatform::Linux, {}});
  pick();
  EXPECT_TRUE(*picked);
  EXPECT_EQ(page(), nullptr);
  EXPECT_EQ(fixture.plugins.installedApps.calls(), 0);
}

TEST_F(ApkPickerPageTest,
       TheQueryMatchesTheNameAnyCaseAndThePackageAsTypedAndTheClearButtonEmptiesBoth) {
  pick();
  auto* clear = child<QAction>("apkSearchClear");
  EXPECT_FALSE(clear->isVisible());
  // The blanks are ignored and the search runs on "chrome" in lower case. It finds the name
  // "chrome" and the package com.android.chrome, but not com.Chrome.x, whose capital is kept in
  // the comparison. The stored query still holds the text exactly as typed.
  type(QStringLiteral("  Chrome "));
  EXPECT_EQ(shownPackages(), (QStringList{QStringLiteral("com.android.chrome"),
                                          QStringLiteral("org.example.browser")}));
  EXPECT_EQ(countText(), QStringLiteral("2 Apps"));
  EXPECT_EQ(page()->searchParams().query, QStringLiteral("  Chrome "));
  EXPECT_TRUE(clear->isVisible());
  clear->trigger();
  test::drainEvents();
  EXPECT_EQ(child<QLineEdit>("apkSearchField")->text(), QString());
  EXPECT_EQ(page()->searchParams().query, QString());
  EXPECT_EQ(countText(), QStringLiteral("3 Apps"));
  EXPECT_EQ(fixture.plugins.installedApps.calls(), 1) << "the query filters the kept list";
}

TEST_F(ApkPickerPageTest, ATapOutsideMultiSelectAddsTheAppAndClosesThePage) {
  pick();
  tap(0);  // Maps, sorted first
  // Closing the page is what lets the picker end, so this wait covers both the adding and the pop.
  ASSERT_TRUE(test::processEventsUntil([&] { return *picked; }, 3000));
  EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("Maps - v3.1.apk")});
  EXPECT_EQ(fixture.navigator().top()->name(), QStringLiteral("home"));
}

TEST_F(ApkPickerPageTest, MultiSelectFlipsInPlaceCountsTheChosenAndAddsThemInTheOrderChosen) {
  pick();
  auto* toggle = child<SettingsSwitch>("apkSelectMultipleSwitch");
  QTest::mouseClick(toggle, Qt::LeftButton);
  test::drainEvents();
  EXPECT_TRUE(page()->searchParams().selectMultipleApps);
  EXPECT_FALSE(page()->isLoading());
  EXPECT_EQ(fixture.plugins.installedApps.calls(), 1) << "the switch asks for no new list";
  auto* add = child<QPushButton>("apkAddButton");
  EXPECT_FALSE(add->isVisible());

  struct Step {
    int row;
    const char* button;  // null: no button
  };
  // Chooses chrome, then Maps, then Other and drops Other again, so the count runs 1, 2, 3, 2. For
  // a null button the loop only taps and checks no label.
  const Step steps[] = {{2, "Add 1 App"}, {0, "Add 2 Apps"}, {1, nullptr}, {1, nullptr}};
  for (const Step& step : steps) {
    if (step.button == nullptr) {
      tap(step.row);
      continue;
    }
    tap(step.row);
    EXPECT_TRUE(add->isVisible());
    EXPECT_EQ(add->text(), QString::fromLatin1(step.button));
  }
  // Tapped twice, "Other" came and went: two chosen, in the order of choosing.
  EXPECT_EQ(add->text(), QStringLiteral("Add 2 Apps"));
  EXPECT_TRUE(page()->model()->index(2).data(ApkListModel::chosenRole).toBool());
  EXPECT_FALSE(page()->model()->index(1).data(ApkListModel::chosenRole).toBool());
  EXPECT_TRUE(selectedNames().isEmpty()) << "nothing is added before the button";
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_TRUE(test::processEventsUntil([&] { return *picked; }, 3000));
  // chrome was tapped first and leads here, although Maps stands above it in the list.
  EXPECT_EQ(selectedNames(),
            (QStringList{QStringLiteral("chrome - v120.apk"), QStringLiteral("Maps - v3.1.apk")}));
}

TEST_F(ApkPickerPageTest,
       IncludingSystemAppsLoadsASecondListAndExcludingThemAgainIsServedFromTheCache) {
  auto& source = fixture.plugins.installedApps;
  pick();
  ASSERT_EQ(source.calls(), 1);
  EXPECT_FALSE(source.asked[0].includeSystemApps);
  EXPECT_TRUE(source.asked[0].onlyAppsWithLaunchIntent);
  // Held again so that the second request can be seen loading; an answer at once would hide that
  // state.
  source.hold = true;
  child<QAction>("apkExcludeSystemApps")->trigger();
  test::drainEvents();
  EXPECT_FALSE(child<QAction>("apkExcludeSystemApps")->isChecked());
  EXPECT_TRUE(page()->searchParams().includeSystemApps);
  ASSERT_EQ(source.calls(), 2);
  EXPECT_TRUE(source.asked[1].includeSystemApps);
  EXPECT_TRUE(page()->isLoading());
  source.release();
  test::drainEvents();
  EXPECT_EQ(countText(), QStringLiteral("4 Apps"));

  // Brings back the parameters of the first request, so its list is found in the cache and the
  // count of calls stays at 2, even though answers are being held.
  child<QAction>("apkExcludeSystemApps")->trigger();
  test::drainEvents();
  EXPECT_EQ(source.calls(), 2);
  EXPECT_FALSE(page()->isLoading()) << "the first list shows at once";
  EXPECT_EQ(countText(), QStringLiteral("3 Apps"));

  // A third combination of the two switches, not asked for before, so it needs a request of its
  // own.
  child<QAction>("apkExcludeNonLaunchableApps")->trigger();
  test::drainEvents();
  ASSERT_EQ(source.calls(), 3);
  EXPECT_FALSE(source.asked[2].onlyAppsWithLaunchIntent);
  source.release();

  // Leaving drops the page's parameters; the lists stay kept.
  fixture.navigator().maybePop();
  ASSERT_TRUE(test::processEventsUntil([&] { return *picked; }, 3000));
  pick();
  // The new page starts from the default parameters, whose list was loaded by the first request.
  // That is why it shows without loading and the count stays at 3.
  EXPECT_EQ(page()->searchParams(), ApkProviderParam{});
  EXPECT_EQ(child<QLineEdit>("apkSearchField")->text(), QString());
  EXPECT_FALSE(page()->isLoading());
  EXPECT_EQ(source.calls(), 3);
}

TEST_F(ApkPickerPageTest, AFailedListKeepsTheIndicatorAndIsLoggedOnce) {
  fixture.plugins.installedApps.failure = QStringLiteral("no list here");
  pick();
  test::drainEvents();
  EXPECT_TRUE(page()->isLoading());
  EXPECT_TRUE(child<QWidget>("apkLoading")->isVisible());
  EXPECT_EQ(countText(), QStringLiteral("0 Apps"));
  // Typing changes the query after the failure. It must neither start another request nor log the
  // error again, and the page must not pass off the missing list as an empty one.
  type(QStringLiteral("x"));
  EXPECT_TRUE(page()->isLoading());
  EXPECT_EQ(gApkPickerLog.filter(QStringLiteral("Failed to list the installed apps")).size(), 1);
  EXPECT_EQ(fixture.plugins.installedApps.calls(), 1);
}

TEST_F(ApkPickerPageTest, TheDetailsLineShowsWhatIsKnownAndNamesStayPlainText) {
  pick();
  ApkListModel* model = page()->model();
  // application() creates the package file in either case, so a missing file is made by pointing
  // the path at a name that does not exist.
  auto app = [&](const char* name, std::optional<const char*> version, bool fileExists) {
    plugins::InstalledApplication made = application("pkg", "org.example.pkg", version);
    made.appName = QString::fromUtf8(name);
    if (!fileExists) made.packageFilePath = dir.filePath(QStringLiteral("missing.apk"));
    return made;
  };
  struct Case {
    plugins::InstalledApplication application;
    const char* expected;
  };
  // 2048 bytes divide into 2.0 KB. Without a version the separator stays, while without a readable
  // file the size and the separator both go. The four share one package name, so details kept by
  // package alone would mix them up.
  const Case cases[] = {
      {app("<b>x</b>", "1.2", true), "2.0 KB • v1.2"},
      {app("noversion", std::nullopt, true), "2.0 KB • "},
      {app("unreadable", "7", false), "v7"},
      {app("nothing", std::nullopt, false), ""},
  };
  // The first round only asks for the details, which may arrive later, so its results are ignored.
  // The condition in the wait below is never true, so it runs its 300 ms before the second round
  // checks the texts.
  for (const Case& c : cases) model->details(c.application);
  test::processEventsUntil([] { return false; }, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.application.appName.toStdString());
    EXPECT_EQ(model->details(c.application), QString::fromUtf8(c.expected));
  }
  // A name from the platform is text, never markup: its tooltip is escaped.
  model->setApplications({cases[0].application});
  // The display text stays unescaped, while Qt would render a tooltip that looks like HTML as rich
  // text.
  EXPECT_EQ(model->index(0).data(Qt::DisplayRole).toString(), QStringLiteral("<b>x</b>"));
  EXPECT_EQ(model->index(0).data(Qt::ToolTipRole).toString(),
            QStringLiteral("&lt;b&gt;x&lt;/b&gt;"));
}

}  // namespace
}  // namespace bryndle
