/*
 * Drives a LanguagePage wired to a SettingsService, an opened PersistenceService and a
 * LocaleSettings that counts how often it asks for the device's locale. A click on a row passes
 * through the page into the stored setting and then into LocaleSettings, so the tests compare the
 * stored tag, the service's state, the tick and the localeChanged signal after it. One test makes
 * the write fail, and the last leaves the page out to check which locale the store picks while it
 * opens.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "config/foundation/theme.h"
#include "gen/locale_settings.h"
#include "pages/language_page.h"
#include "provider/persistence_test_support.h"
#include "provider/settings_service.h"
#include "support/event_loop.h"
#include "widget/controls.h"

namespace bryndle {
namespace {

class LanguagePageTest : public test::SettingsFolderFixture {
 protected:
  void SetUp() override {
    persistence = open();
    service = std::make_unique<SettingsService>(*persistence);
    locale = std::make_unique<LocaleSettings>([this] {
      ++deviceLocaleReads;
      return QLocale(QLocale::German, QLocale::Germany);
    });
    initI18n(*locale);
    page = std::make_unique<LanguagePage>(*service, *locale);
    page->resize(500, 600);
  }

  // Gives null when no row has that object name. The helpers below dereference the result, so they
  // need a name that exists.
  QPushButton* row(const char* name) const {
    return page->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  bool ticked(const char* name) const {
    // isHidden() tells whether the tick itself was hidden, even on a page that is not shown.
    // isVisible() would be false for each row in the tests that skip show().
    return !row(name)->findChild<QWidget*>(QStringLiteral("languageTick"))->isHidden();
  }
  QString rowText(const char* name) const {
    return row(name)->findChild<QLabel*>(QStringLiteral("languageName"))->text();
  }
  // Clicks a row and waits until the page handled the choice.
  bool clickAndWait(const char* name) {
    // The spy must exist before the click, or a choice handled inside click() would go unseen. The
    // wait asks for exactly one signal, so a choice reported twice at once ends in a timeout and
    // false.
    QSignalSpy handled(page.get(), &LanguagePage::choiceHandled);
    row(name)->click();
    return test::processEventsUntil([&] { return handled.count() == 1; }, 10000);
  }

  // Members are destroyed in reverse order: the page goes before the locale and the service it was
  // built from, and the service before the persistence. Keep that order when adding one.
  std::unique_ptr<PersistenceService> persistence;
  std::unique_ptr<SettingsService> service;
  std::unique_ptr<LocaleSettings> locale;
  std::unique_ptr<LanguagePage> page;
  int deviceLocaleReads = 0;
};

TEST_F(LanguagePageTest, ListsSystemThenEveryBuiltInLocaleUnderItsBar) {
  page->show();
  ASSERT_NE(row("languageRow-system"), nullptr);
  ASSERT_NE(row("languageRow-en"), nullptr);
  EXPECT_EQ(rowText("languageRow-system"), QStringLiteral("System"));
  // A locale's own name may reach its row after the page is shown, so it is polled for, while
  // "System" has to be there at once.
  ASSERT_TRUE(test::processEventsUntil(
      [&] { return rowText("languageRow-en") == QStringLiteral("English"); }, 5000));
  EXPECT_EQ(page->pageBar()->titleLabel()->text(), QStringLiteral("Selection"));
  EXPECT_LT(row("languageRow-system")->y(), row("languageRow-en")->y());
}

TEST_F(LanguagePageTest, TheTickFollowsTheStoredSetting) {
  // No stored locale: "System".
  EXPECT_EQ(page->currentChoice(), std::nullopt);
  EXPECT_TRUE(ticked("languageRow-system"));
  EXPECT_FALSE(ticked("languageRow-en"));

  // A change made elsewhere moves the tick too.
  test::finishTask(service->setLocale(QStringLiteral("en")));
  EXPECT_TRUE(ticked("languageRow-en"));
  EXPECT_FALSE(ticked("languageRow-system"));
}

TEST_F(LanguagePageTest, ChoosingStoresTheTagThenAppliesTheLocale) {
  page->show();
  QSignalSpy changes(locale.get(), &LocaleSettings::localeChanged);
  ASSERT_TRUE(clickAndWait("languageRow-en"));
  EXPECT_EQ(persistence->getLocale(), QStringLiteral("en"));
  EXPECT_EQ(service->state().locale, QStringLiteral("en"));
  EXPECT_TRUE(ticked("languageRow-en"));
  EXPECT_EQ(changes.count(), 1);
  // Choosing a tag must not consult the device. Only "System" does, which takes the count from 0
  // to 1 below.
  EXPECT_EQ(deviceLocaleReads, 0);

  ASSERT_TRUE(clickAndWait("languageRow-system"));
  EXPECT_EQ(persistence->getLocale(), std::nullopt);
  EXPECT_TRUE(ticked("languageRow-system"));
  // The signal comes again although the German device locale resolves to English, which was
  // already in use.
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(deviceLocaleReads, 1);
  // No German table is built in: the texts stay English.
  EXPECT_EQ(locale->currentLocale(), AppLocale::en);
  EXPECT_EQ(locale->translations().general().accept(), QStringLiteral("Accept"));
  EXPECT_TRUE(page->isVisible());  // the page stays open
}

TEST_F(LanguagePageTest, AFailedWriteLeavesTheTickAndTheLocaleWhereTheyWere) {
  // Puts a plain file where the settings folder was, so nothing can be written beneath that path.
  // The folder has to go first, since the file takes its name.
  const QString folder = QFileInfo(locations.normalFile()).absolutePath();
  ASSERT_TRUE(QDir(folder).removeRecursively());
  writeFile(folder, "blocker");
  QSignalSpy changes(locale.get(), &LocaleSettings::localeChanged);
  QSignalSpy handled(page.get(), &LanguagePage::choiceHandled);
  row("languageRow-en")->click();
  // Waiting for the page's answer gives the checks below their meaning: before it, an unmoved tick
  // could just mean that the write was still running.
  ASSERT_TRUE(test::processEventsUntil([&] { return handled.count() == 1; }, 10000));
  EXPECT_FALSE(handled[0][0].toBool());
  EXPECT_EQ(service->state().locale, std::nullopt);
  EXPECT_TRUE(ticked("languageRow-system"));
  EXPECT_FALSE(ticked("languageRow-en"));
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(LanguagePageTest, ReadsItsTextsAgainInPlaceOnALanguageChange) {
  page->show();
  QWidget* const before = row("languageRow-system");
  locale->setOverrides(
      AppLocale::en,
      {{QStringLiteral("settingsTab.general.languageOptions.system"), QStringLiteral("Device")},
       {QStringLiteral("sendTab.selection.title"), QStringLiteral("Choice")}});
  applyTextsInPlace();
  EXPECT_EQ(row("languageRow-system"), before);  // the same widgets, new texts
  EXPECT_EQ(rowText("languageRow-system"), QStringLiteral("Device"));
  EXPECT_EQ(page->pageBar()->titleLabel()->text(), QStringLiteral("Choice"));
}

TEST_F(LanguagePageTest, TheBackButtonAsksToLeave) {
  QSignalSpy back(page.get(), &LanguagePage::backRequested);
  page->pageBar()->backButton()->click();
  EXPECT_EQ(back.count(), 1);
}

// The settings store chooses the locale while it opens: a stored tag goes to the best match,
// no stored tag to the device's locale.
TEST_F(LanguagePageTest, AStoredLocaleThatMatchesNothingFallsBackToEnglish) {
  struct Case {
    std::optional<const char*> stored;
    int deviceReads;
  };
  // The first three have a stored tag, matching or not, so the device is not read. The last has
  // none: French is read once, and it ends in English as well.
  const Case cases[] = {{"de", 0}, {"xx-YY", 0}, {"en-GB", 0}, {std::nullopt, 1}};
  for (const Case& c : cases) {
    page.reset();
    service.reset();
    persistence.reset();
    // Clears what the previous round stored. Without this the last case would still find the tag
    // "en-GB" and would not ask the device.
    QDir(dir.path()).removeRecursively();
    if (c.stored)
      writeFile(locations.normalFile(), settings({{"sk_version", 2}, {"sk_locale", *c.stored}}));
    LocaleSettings chosen([this] {
      ++deviceLocaleReads;
      return QLocale(QLocale::French, QLocale::France);
    });
    chosen.setOverrides(AppLocale::en, {{QStringLiteral("general.accept"), QStringLiteral("-")}});
    // Set to zero right before opening, so that the count covers this round's initialize() alone.
    deviceLocaleReads = 0;
    PersistenceOptions opening = options();
    opening.applyLocale = [&chosen](const std::optional<QString>& tag) {
      if (tag)
        chosen.setLocaleRaw(*tag);
      else
        chosen.useDeviceLocale();
    };
    persistence = PersistenceService::initialize(opening);
    EXPECT_EQ(chosen.currentLocale(), AppLocale::en);
    EXPECT_EQ(deviceLocaleReads, c.deviceReads) << c.stored.value_or("none");
  }
}

}  // namespace
}  // namespace bryndle
