#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "gen/app_locale.h"
#include "gen/plural.h"

namespace bryndle {

class Translations;

// What every group of one root table shares.
struct TranslationsMeta {
  AppLocale locale = AppLocale::en;
  // Texts that replace the built-in ones, by full key ("tray.open"). A plural text is
  // overridden form by form ("receivePage.subTitle.one"); parameters are written {name}.
  QHash<QString, QString> overrides;
  // Chooses plural forms for this table; when empty, `localeResolver` does.
  PluralResolver cardinalResolver;
  // The resolver registered for the locale; when empty too, the built-in cardinal rule.
  PluralResolver localeResolver;
};

// One parameter of a text: its name in the text ({n}) and its value.
using TextParameter = std::pair<QStringView, QString>;

// The base of every group: it reaches the overrides and, for links, the root table.
class TextGroup {
 public:
  explicit TextGroup(std::shared_ptr<const TranslationsMeta> meta) : meta_(std::move(meta)) {}

 protected:
  const std::shared_ptr<const TranslationsMeta>& sharedMeta() const { return meta_; }

  // The override of `key`, else `builtIn`.
  QString text(QStringView key, QStringView builtIn) const;
  // The same with {name} replaced by each parameter's value, in one pass, so that a value
  // that itself holds braces stays as it is.
  QString text(QStringView key, QStringView builtIn,
               std::initializer_list<TextParameter> parameters) const;
  // The form that the resolver picks for `count` ({n} is the count), each form taking its
  // override when there is one; the count as a decimal text when the chosen form is missing.
  QString plural(QStringView key, qint64 count, PluralForms builtIn) const;
  // The override of a link key: a link follows its source unless it is overridden itself.
  std::optional<QString> overrideOf(QStringView key) const;
  Translations root() const;

 private:
  std::shared_ptr<const TranslationsMeta> meta_;
};

// Replaces each {name} of `pattern` by its parameter's value; unknown names stay.
QString substituteTextParameters(QStringView pattern,
                                 std::initializer_list<TextParameter> parameters);

}  // namespace bryndle
