/*
 * Checks the texts of the English table and the settings object that holds the table in use. A
 * Translations value is built from a locale, optional overrides keyed by dotted path and optional
 * plural resolvers; its nested groups then answer the texts. Parameters, plurals and links to
 * other texts are tested on such values, partly from case tables. LocaleSettings is tested for
 * what it does around them: replacing the table when a locale or overrides are set, and signalling
 * that.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "gen/locale_settings.h"
#include "gen/translations.h"
#include "provider/network/web_send_controller.h"
#include "support/event_loop.h"

namespace bryndle {
namespace {

// Picks texts at several depths, from tray().close() to
// progressPage().total().title().finishedError(), so that a group wired to the wrong branch
// answers another text and fails.
TEST(TextTableTest, GroupsHoldTheEnglishTexts) {
  const Translations t = Translations::buildSync(AppLocale::en);
  EXPECT_EQ(t.locale(), AppLocale::en);
  EXPECT_EQ(t.languageName(), QStringLiteral("English"));
  EXPECT_EQ(t.sendTab().send(), QStringLiteral("Send"));
  EXPECT_EQ(t.general().noItemsInClipboard(), QStringLiteral("No items in Clipboard."));
  EXPECT_EQ(t.sendTab().selection().title(), QStringLiteral("Selection"));
  EXPECT_EQ(t.sendTab().picker().clipboard(), QStringLiteral("Paste"));
  EXPECT_EQ(t.settingsTab().general().languageOptions().system(), QStringLiteral("System"));
  EXPECT_EQ(t.progressPage().total().title().finishedError(),
            QStringLiteral("Finished with error"));
  EXPECT_EQ(t.dialogs().quickActions().sortBeforeCount(),
            QStringLiteral("Sort alphabetically beforehand (A-Z)"));
  EXPECT_EQ(t.tray().close(), QStringLiteral("Exit"));
  EXPECT_EQ(t.assetPicker().accessAllTip(),
            QStringLiteral("App can only access some files on the device. Go to system settings "
                           "and allow the app to access all media on the device."));
  EXPECT_EQ(t.widgets().lanHttp(), QString::fromUtf8("LAN \u2022 HTTP"));
}

// render is a plain function pointer, so the lambdas in the table cannot capture anything; name
// serves only to identify a failing row.
struct ParameterCase {
  const char* name;
  QString (*render)(const Translations&);
  const char* expected;
};

// Sizes, speeds and times arrive as finished texts and are inserted unchanged, so a total of "-"
// gives "Size: 1.0 MB / -". Counts are passed as numbers: count(2, 7) gives "Files: 2 / 7".
const ParameterCase kParameterCases[] = {
    {"files", [](const Translations& t) { return t.sendTab().selection().files(3); }, "Files: 3"},
    {"size",
     [](const Translations& t) { return t.sendTab().selection().size(QStringLiteral("5.9 KB")); },
     "Size: 5.9 KB"},
    {"sending",
     [](const Translations& t) {
       return t.progressPage().total().title().sending(QStringLiteral("1:05"));
     },
     "Total progress (1:05)"},
    {"count", [](const Translations& t) { return t.progressPage().total().count(2, 7); },
     "Files: 2 / 7"},
    {"totalSize",
     [](const Translations& t) {
       return t.progressPage().total().size(QStringLiteral("1.0 MB"), QStringLiteral("-"));
     },
     "Size: 1.0 MB / -"},
    {"speed",
     [](const Translations& t) { return t.progressPage().total().speed(QStringLiteral("2.0 MB")); },
     "Speed: 2.0 MB/s"},
    {"cannotOpen",
     [](const Translations& t) {
       return t.dialogs().cannotOpenFile().content(QStringLiteral("C:/a b.txt"));
     },
     "Could not open \"C:/a b.txt\". Has this file been moved, renamed or deleted?"},
    {"noProgram",
     [](const Translations& t) {
       return t.dialogs().cannotOpenFile().noProgram(QStringLiteral("C:/a b.odt"));
     },
     "No program on this device can open \"C:/a b.odt\"."},
    {"favoriteDelete",
     [](const Translations& t) {
       return t.dialogs().favoriteDeleteDialog().content(QStringLiteral("Desk"));
     },
     "Do you really want to delete from favorites \"Desk\"?"},
    {"original",
     [](const Translations& t) {
       return t.dialogs().fileNameInput().original(QStringLiteral("a.jpg"));
     },
     "Original: a.jpg"},
    {"apps", [](const Translations& t) { return t.apkPickerPage().apps(12); }, "12 Apps"},
    // A value that looks like a parameter stays as it is.
    {"braces",
     [](const Translations& t) {
       return t.dialogs().fileNameInput().original(QStringLiteral("{x}"));
     },
     "Original: {x}"},
};

TEST(TextTableTest, ParametersAreFilledIn) {
  const Translations t = Translations::buildSync(AppLocale::en);
  for (const ParameterCase& c : kParameterCases)
    EXPECT_EQ(c.render(t), QString::fromUtf8(c.expected)) << c.name;
}

// One count with the expected text of two plural groups, since the two word their singular
// differently: "a file" without the number, "1 App" with it.
struct PluralCase {
  qint64 count;
  const char* subTitle;
  const char* addApps;
};

// Only 1 takes the one form here; 0, 2 and -1 fall to the other form, which contains the number.
const PluralCase kPluralCases[] = {
    {0, "wants to send you 0 files", "Add 0 Apps"},  // no zero form: the other form
    {1, "wants to send you a file", "Add 1 App"},
    {2, "wants to send you 2 files", "Add 2 Apps"},
    {3, "wants to send you 3 files", "Add 3 Apps"},
    {-1, "wants to send you -1 files", "Add -1 Apps"},
};

TEST(TextTableTest, PluralsFollowTheCardinalRule) {
  // The callback fixes the device's language to English, so the language of the machine running
  // the test has no influence.
  LocaleSettings locale([] { return QLocale(QStringLiteral("en")); });
  initI18n(locale);
  for (const PluralCase& c : kPluralCases) {
    EXPECT_EQ(locale.translations().receivePage().subTitle(c.count), QString::fromUtf8(c.subTitle))
        << c.count;
    EXPECT_EQ(locale.translations().apkPickerPage().addApps(c.count), QString::fromUtf8(c.addApps))
        << c.count;
  }
}

// The form that fits the count is tried first, then the other form. With zeroOnly, 0 finds "none",
// while 1 and 5 find neither and answer nullopt, which leaves the caller to supply a text.
TEST(CardinalPluralFormTest, FallsBackToOtherThenToNothing) {
  PluralForms zeroOnly;
  zeroOnly.zero = QStringLiteral("none");
  EXPECT_EQ(cardinalPluralForm(0, zeroOnly), QStringLiteral("none"));
  EXPECT_EQ(cardinalPluralForm(1, zeroOnly), std::nullopt);
  EXPECT_EQ(cardinalPluralForm(5, zeroOnly), std::nullopt);
  const PluralForms english = oneOtherForms(QStringLiteral("one"), QStringLiteral("many"));
  EXPECT_EQ(cardinalPluralForm(0, english), QStringLiteral("many"));
  EXPECT_EQ(cardinalPluralForm(1, english), QStringLiteral("one"));
}

// The third argument of build is the table's own resolver, the fourth the locale's. For 7 the
// usual answer is "wants to send you 7 files", so the singular text proves that `always` was
// asked, and a bare "7" proves that no form was found.
TEST(TextTableTest, ThePluralResolverOfTheTableComesBeforeTheLocalesOne) {
  const PluralResolver always = [](qint64, const PluralForms& forms) { return forms.one; };
  const PluralResolver never = [](qint64, const PluralForms&) { return std::optional<QString>(); };
  // The table's own resolver wins over the locale's.
  EXPECT_EQ(Translations::build(AppLocale::en, {}, always, never).receivePage().subTitle(7),
            QStringLiteral("wants to send you a file"));
  // The locale's resolver answers nothing: the count stands in as a decimal text.
  EXPECT_EQ(Translations::build(AppLocale::en, {}, {}, never).receivePage().subTitle(7),
            QStringLiteral("7"));
  // A zero form given by an override is used for 0.
  const QHash<QString, QString> overrides{
      {QStringLiteral("receivePage.subTitle.zero"), QStringLiteral("wants to send you nothing")}};
  EXPECT_EQ(Translations::build(AppLocale::en, overrides).receivePage().subTitle(0),
            QStringLiteral("wants to send you nothing"));
}

// A link answers the text of another path: tray.open reads general.open. An override for the link
// itself comes first, then an override of its source, then the source's built-in text.
TEST(TextTableTest, LinksFollowTheirSourceAlsoUnderOverrides) {
  const Translations plain = Translations::buildSync(AppLocale::en);
  EXPECT_EQ(plain.tray().open(), plain.general().open());
  EXPECT_EQ(plain.dialogs().errorDialog().title(), QStringLiteral("Error"));
  EXPECT_EQ(plain.receiveOptionsPage().destination(), QStringLiteral("Save to folder"));
  EXPECT_EQ(plain.receiveOptionsPage().saveToGallery(), QStringLiteral("Save media to gallery"));
  EXPECT_EQ(plain.sendPage().tooManyAttempts(), QStringLiteral("Too many attempts"));
  EXPECT_EQ(plain.web().waiting(), QString::fromUtf8("Waiting for response\u2026"));

  // The first five keys are sources, the last is a link. Links run both ways between two groups:
  // sendPage.tooManyAttempts reads web.tooManyAttempts, while web.waiting reads sendPage.waiting.
  const QHash<QString, QString> overrides{
      {QStringLiteral("general.open"), QStringLiteral("Show")},
      {QStringLiteral("general.error"), QStringLiteral("Problem")},
      {QStringLiteral("settingsTab.receive.destination"), QStringLiteral("Folder")},
      {QStringLiteral("web.tooManyAttempts"), QStringLiteral("Slow down")},
      {QStringLiteral("sendPage.waiting"), QStringLiteral("Hold on")},
      {QStringLiteral("receiveOptionsPage.saveToGallery"), QStringLiteral("Own text")},
  };
  const Translations t = Translations::build(AppLocale::en, overrides);
  EXPECT_EQ(t.tray().open(), QStringLiteral("Show"));
  EXPECT_EQ(t.dialogs().errorDialog().title(), QStringLiteral("Problem"));
  EXPECT_EQ(t.receiveOptionsPage().destination(), QStringLiteral("Folder"));
  EXPECT_EQ(t.sendPage().tooManyAttempts(), QStringLiteral("Slow down"));
  EXPECT_EQ(t.web().waiting(), QStringLiteral("Hold on"));
  // A link that is overridden itself takes its own text.
  EXPECT_EQ(t.receiveOptionsPage().saveToGallery(), QStringLiteral("Own text"));
  // And the browser page's texts follow too.
  EXPECT_EQ(webTexts(t)["waiting"], "Hold on");
  EXPECT_EQ(webTexts(t)["tooManyAttempts"], "Slow down");
}

// Parameters are matched by name, not by position: count(1, 4) sets a to 1 and b to 4, so a
// translation may turn their order round.
TEST(TextTableTest, OverriddenParameterisedTextsKeepTheirParameters) {
  const QHash<QString, QString> overrides{
      {QStringLiteral("progressPage.total.count"), QStringLiteral("{b} files, {a} done")}};
  EXPECT_EQ(Translations::build(AppLocale::en, overrides).progressPage().total().count(1, 4),
            QStringLiteral("4 files, 1 done"));
}

struct TagCase {
  const char* tag;
  AppLocale expected;
};

// Parsing has no failure result: with English as the single built-in locale, a foreign, empty or
// malformed tag ends there too. Upper case and an underscore as separator are accepted.
TEST(AppLocaleUtilsTest, AnyTagFindsTheBestBuiltInLocale) {
  const TagCase cases[] = {{"en", AppLocale::en},    {"en-GB", AppLocale::en},
                           {"en_US", AppLocale::en}, {"EN", AppLocale::en},
                           {"de", AppLocale::en},    {"de-DE", AppLocale::en},
                           {"", AppLocale::en},      {"not a tag", AppLocale::en}};
  for (const TagCase& c : cases)
    EXPECT_EQ(AppLocaleUtils::parseLocaleTag(QString::fromUtf8(c.tag)), c.expected) << c.tag;
  EXPECT_EQ(AppLocaleUtils::supportedLocales(), QList<QLocale>{QLocale(QStringLiteral("en"))});
}

// The signal follows the call, not a difference in value: three calls that all end at English
// count three, and setOverrides makes it four. Code that listens must expect a signal with the
// locale unchanged.
TEST(LocaleSettingsTest, ChoosingALocaleReplacesTheTableAndTellsWatchers) {
  LocaleSettings locale([] { return QLocale(QLocale::German, QLocale::Germany); });
  QSignalSpy changes(&locale, &LocaleSettings::localeChanged);
  // A device in German, and a stored German tag: neither is built in, English stands in.
  EXPECT_EQ(locale.useDeviceLocale(), AppLocale::en);
  EXPECT_EQ(locale.setLocaleRaw(QStringLiteral("de")), AppLocale::en);
  locale.setLocale(AppLocale::en);
  EXPECT_EQ(changes.count(), 3);
  EXPECT_EQ(locale.currentLocale(), AppLocale::en);
  EXPECT_EQ(locale.translations().general().accept(), QStringLiteral("Accept"));

  // Held as a value, so the later setOverrides has to put a new table in place instead of changing
  // the one already handed out.
  const Translations before = locale.translations();
  locale.setOverrides(AppLocale::en, {{QStringLiteral("general.accept"), QStringLiteral("Take")}});
  EXPECT_EQ(changes.count(), 4);
  EXPECT_EQ(locale.translations().general().accept(), QStringLiteral("Take"));
  // A table taken before stays as it was.
  EXPECT_EQ(before.general().accept(), QStringLiteral("Accept"));
}

// The signal must not come from inside loadAllLocales, so a caller may still connect after the
// call. The count is 0 on return and reaches 1 once the event loop runs.
TEST(LocaleSettingsTest, LoadingAllLocalesAnswersFromTheEventLoop) {
  LocaleSettings locale;
  EXPECT_TRUE(locale.isLoaded(AppLocale::en));
  QSignalSpy loaded(&locale, &LocaleSettings::localesLoaded);
  locale.loadAllLocales();
  EXPECT_EQ(loaded.count(), 0);
  EXPECT_TRUE(test::processEventsUntil([&] { return loaded.count() == 1; }, 5000));
}

}  // namespace
}  // namespace bryndle
