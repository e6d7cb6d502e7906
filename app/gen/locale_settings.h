#pragma once

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

#include "gen/app_locale.h"
#include "gen/plural.h"
#include "gen/translations.h"

namespace bryndle {

// Holds the current locale and its root table for everything that shows text: screens, the
// tray and the browser page's texts. One lives in the application context; changing the
// locale replaces the table and emits localeChanged(), upon which the application root tells
// every window (QEvent::LanguageChange) so that screens read their texts again in place.
class LocaleSettings : public QObject {
  Q_OBJECT
 public:
  // `deviceLocale` answers the device's locale; the system's unless a test gives another.
  explicit LocaleSettings(
      std::function<QLocale()> deviceLocale = [] { return QLocale::system(); },
      QObject* parent = nullptr);

  AppLocale currentLocale() const { return translations_.locale(); }
  // The current root table; a cheap copy that stays valid after a change of locale.
  const Translations& translations() const { return translations_; }

  void setLocale(AppLocale locale);
  // Makes the built-in locale that best matches the tag current (the base locale when none
  // does) and answers it.
  AppLocale setLocaleRaw(const QString& languageTag);
  // The same for the device's locale.
  AppLocale useDeviceLocale();

  // The plural rule of a locale, used by every table of it built from now on.
  void registerCardinalResolver(AppLocale locale, PluralResolver resolver);
  // Texts that replace built-in ones of a locale (keys as in the table, "tray.open"); the
  // current table is rebuilt when the locale is the current one.
  void setOverrides(AppLocale locale, QHash<QString, QString> overrides);

  // Whether a locale's table is loaded, so that its language can be named. The base locale's
  // is loaded from the start.
  bool isLoaded(AppLocale locale) const;
  // Loads the tables of every built-in locale; emits localesLoaded() once they are.
  void loadAllLocales();

 Q_SIGNALS:
  void localeChanged();
  void localesLoaded();

 private:
  Translations buildTable(AppLocale locale) const;

  std::function<QLocale()> deviceLocale_;
  std::map<AppLocale, PluralResolver> resolvers_;
  std::map<AppLocale, QHash<QString, QString>> overrides_;
  std::map<AppLocale, bool> loaded_;
  Translations translations_;
};

// Registers the cardinal plural rule of every built-in locale; start-up calls it once after
// the settings store has opened.
void initI18n(LocaleSettings& settings);

}  // namespace bryndle
