/*
 * Keeps one current text table and rebuilds it whole when its locale, overrides or plural rule
 * change. Overrides and resolvers are stored by locale, so they can be set before that locale
 * becomes current and are picked up when buildTable() next runs for it. A tag or the device's
 * locale ends up in setLocale(), which swaps the table before it signals, so listeners already
 * read the new texts.
 */
#include "gen/locale_settings.h"

namespace bryndle {

LocaleSettings::LocaleSettings(std::function<QLocale()> deviceLocale, QObject* parent)
    : QObject(parent),
      deviceLocale_(std::move(deviceLocale)),
      translations_(Translations::buildSync(AppLocaleUtils::baseLocale())) {
  loaded_[AppLocaleUtils::baseLocale()] = true;
}

// Passes the registered resolver as the locale's one and leaves the table's own empty, so the
// registered rule decides; with none registered, cardinalPluralForm() does.
Translations LocaleSettings::buildTable(AppLocale locale) const {
  const auto overrides = overrides_.find(locale);
  const auto resolver = resolvers_.find(locale);
  return Translations::build(
      locale, overrides == overrides_.end() ? QHash<QString, QString>{} : overrides->second, {},
      resolver == resolvers_.end() ? PluralResolver{} : resolver->second);
}

void LocaleSettings::setLocale(AppLocale locale) {
  translations_ = buildTable(locale);
  loaded_[locale] = true;
  Q_EMIT localeChanged();
}

AppLocale LocaleSettings::setLocaleRaw(const QString& languageTag) {
  const AppLocale locale = AppLocaleUtils::parseLocaleTag(languageTag);
  setLocale(locale);
  return locale;
}

AppLocale LocaleSettings::useDeviceLocale() {
  return setLocaleRaw(deviceLocale_ ? deviceLocale_().bcp47Name() : QString());
}

void LocaleSettings::registerCardinalResolver(AppLocale locale, PluralResolver resolver) {
  resolvers_[locale] = std::move(resolver);
  if (locale == currentLocale()) translations_ = buildTable(locale);
}

void LocaleSettings::setOverrides(AppLocale locale, QHash<QString, QString> overrides) {
  overrides_[locale] = std::move(overrides);
  if (locale == currentLocale()) {
    translations_ = buildTable(locale);
    Q_EMIT localeChanged();
  }
}

bool LocaleSettings::isLoaded(AppLocale locale) const {
  const auto found = loaded_.find(locale);
  return found != loaded_.end() && found->second;
}

void LocaleSettings::loadAllLocales() {
  // The built-in tables are compiled in, so loading is marking them; the signal still comes
  // from the event loop, as it would for tables read from elsewhere.
  for (AppLocale locale : AppLocaleUtils::locales()) loaded_[locale] = true;
  // Queued with `this` as context, the signal is dropped if the object is destroyed before the
  // event loop reaches it.
  QMetaObject::invokeMethod(
      this, [this] { Q_EMIT localesLoaded(); }, Qt::QueuedConnection);
}

void initI18n(LocaleSettings& settings) {
  for (AppLocale locale : AppLocaleUtils::locales())
    settings.registerCardinalResolver(locale, &cardinalPluralForm);
}

}  // namespace bryndle
