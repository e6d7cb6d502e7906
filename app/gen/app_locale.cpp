#include "gen/app_locale.h"

namespace bryndle {
namespace {

struct LocaleTag {
  QString language;
  QString script;
  QString country;
};

// Splits "en-Latn-GB" or "en_GB" into its parts; script and country stay empty when absent.
LocaleTag splitTag(const QString& tag) {
  QString normal = tag.trimmed();
  normal.replace(QLatin1Char('_'), QLatin1Char('-'));
  const QStringList parts = normal.split(QLatin1Char('-'), Qt::SkipEmptyParts);
  LocaleTag result;
  if (parts.isEmpty()) return result;
  result.language = parts.front().toLower();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part.size() == 4 && result.script.isEmpty() && result.country.isEmpty())
      result.script = part.toLower();
    else if ((part.size() == 2 || part.size() == 3) && result.country.isEmpty())
      result.country = part.toUpper();
  }
  return result;
}

}  // namespace

const std::vector<AppLocale>& AppLocaleUtils::locales() {
  static const std::vector<AppLocale> all{AppLocale::en};
  return all;
}

QString AppLocaleUtils::languageTag(AppLocale locale) {
  switch (locale) {
    case AppLocale::en:
      return QStringLiteral("en");
  }
  return QStringLiteral("en");
}

AppLocale AppLocaleUtils::parseLocaleTag(const QString& tag) {
  const LocaleTag wanted = splitTag(tag);
  if (wanted.language.isEmpty()) return baseLocale();
  // A locale with the same language, script and country beats one with the same language
  // only; with no built-in locale of that language the base locale stands in.
  int bestScore = 0;
  AppLocale best = baseLocale();
  for (AppLocale locale : locales()) {
    const LocaleTag candidate = splitTag(languageTag(locale));
    if (candidate.language != wanted.language) continue;
    int score = 1;
    if (candidate.script == wanted.script) ++score;
    if (candidate.country == wanted.country) ++score;
    if (score > bestScore) {
      bestScore = score;
      best = locale;
    }
  }
  return best;
}

QList<QLocale> AppLocaleUtils::supportedLocales() {
  QList<QLocale> result;
  for (AppLocale locale : locales()) result << toQLocale(locale);
  return result;
}

QLocale AppLocaleUtils::toQLocale(AppLocale locale) { return QLocale(languageTag(locale)); }

}  // namespace bryndle
