/*
 * Defines the linked texts, the building of a root table and its language name. A link looks up
 * its own key, then goes through root() to its source, which applies the source's override in
 * turn. These bodies need the complete Translations type, which is not yet available where the
 * groups are declared.
 */
#include "gen/translations.h"

namespace bryndle {

// Links: each follows its source unless its own key is overridden.

QString TranslationsSettingsTabNetworkEn::offline() const {
  // value_or() takes a finished argument, so the source is read even when the link is overridden;
  // links that formed a circle would recurse without end.
  return overrideOf(u"settingsTab.network.offline").value_or(root().general().offline());
}

QString TranslationsReceiveOptionsPageEn::destination() const {
  return overrideOf(u"receiveOptionsPage.destination")
      .value_or(root().settingsTab().receive().destination());
}

QString TranslationsReceiveOptionsPageEn::saveToGallery() const {
  return overrideOf(u"receiveOptionsPage.saveToGallery")
      .value_or(root().settingsTab().receive().saveToGallery());
}

QString TranslationsSendPageEn::tooManyAttempts() const {
  return overrideOf(u"sendPage.tooManyAttempts").value_or(root().web().tooManyAttempts());
}

QString TranslationsDialogsErrorDialogEn::title() const {
  return overrideOf(u"dialogs.errorDialog.title").value_or(root().general().error());
}

QString TranslationsTrayEn::open() const {
  return overrideOf(u"tray.open").value_or(root().general().open());
}

QString TranslationsWebEn::waiting() const {
  return overrideOf(u"web.waiting").value_or(root().sendPage().waiting());
}

Translations Translations::build(AppLocale locale, QHash<QString, QString> overrides,
                                 PluralResolver cardinalResolver, PluralResolver localeResolver) {
  auto meta = std::make_shared<TranslationsMeta>();
  meta->locale = locale;
  meta->overrides = std::move(overrides);
  meta->cardinalResolver = std::move(cardinalResolver);
  meta->localeResolver = std::move(localeResolver);
  // From here on the meta is held as const and shared by the table's copies and groups.
  return Translations(std::move(meta));
}

QString Translations::languageName() const {
  const auto found = meta_->overrides.constFind(QStringLiteral("languageName"));
  if (found != meta_->overrides.constEnd()) return *found;
  switch (meta_->locale) {
    case AppLocale::en:
      return QStringLiteral("English");
  }
  return QStringLiteral("English");
}

}  // namespace bryndle
