#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <vector>

namespace bryndle {

// The locales whose text tables are built in.
enum class AppLocale { en };

// What the application knows about its built-in locales.
class AppLocaleUtils {
 public:
  static AppLocale baseLocale() { return AppLocale::en; }
  static const std::vector<AppLocale>& locales();
  // The BCP 47 tag stored in the settings ("en").
  static QString languageTag(AppLocale locale);
  // The built-in locale that best matches a tag ("en", "en-GB", "en_US", "EN"): the same tag,
  // else the same language, else the base locale.
  static AppLocale parseLocaleTag(const QString& tag);
  // The toolkit locales the application declares.
  static QList<QLocale> supportedLocales();
  static QLocale toQLocale(AppLocale locale);
};

}  // namespace bryndle
