/*
 * Looks a text up in two layers, overrides first and the built-in literal second, and fills in its
 * parameters. A plural text goes through that lookup once per form, then through a resolver, then
 * through the substitution with the count as {n}. Nothing here changes the shared meta, so groups
 * and root tables can point to one instance.
 */
#include "gen/text_group.h"

#include "gen/translations.h"

namespace bryndle {

QString substituteTextParameters(QStringView pattern,
                                 std::initializer_list<TextParameter> parameters) {
  QString result;
  result.reserve(pattern.size());
  qsizetype i = 0;
  while (i < pattern.size()) {
    const QChar c = pattern[i];
    if (c == QLatin1Char('{')) {
      const qsizetype close = pattern.indexOf(QLatin1Char('}'), i + 1);
      if (close > i) {
        const QStringView name = pattern.sliced(i + 1, close - i - 1);
        const TextParameter* match = nullptr;
        for (const TextParameter& parameter : parameters)
          if (parameter.first == name) match = &parameter;
        if (match) {
          result += match->second;
          i = close + 1;
          continue;
        }
      }
    }
    // Reached for plain characters, a brace without a partner and an unknown name alike. Only this
    // one character is copied, so scanning resumes inside the braces: with n = 3, "{a{n}" gives
    // "{a3".
    result += c;
    ++i;
  }
  return result;
}

std::optional<QString> TextGroup::overrideOf(QStringView key) const {
  const auto found = meta_->overrides.constFind(key.toString());
  if (found == meta_->overrides.constEnd()) return std::nullopt;
  return *found;
}

QString TextGroup::text(QStringView key, QStringView builtIn) const {
  if (auto overridden = overrideOf(key)) return *overridden;
  return builtIn.toString();
}

QString TextGroup::text(QStringView key, QStringView builtIn,
                        std::initializer_list<TextParameter> parameters) const {
  const std::optional<QString> overridden = overrideOf(key);
  // The view points into `overridden`, which therefore has to live until the substitution returns.
  return substituteTextParameters(overridden ? QStringView(*overridden) : builtIn, parameters);
}

QString TextGroup::plural(QStringView key, qint64 count, PluralForms builtIn) const {
  const QString prefix = key.toString() + QLatin1Char('.');
  const auto take = [&](std::optional<QString>& form, const char* name) {
    // An override can also add a form the built-in text lacks: ".zero" set on a text with `one`
    // and `other` makes cardinalPluralForm() return it for 0.
    if (auto overridden = overrideOf(prefix + QLatin1String(name))) form = *overridden;
  };
  take(builtIn.zero, "zero");
  take(builtIn.one, "one");
  take(builtIn.two, "two");
  take(builtIn.few, "few");
  take(builtIn.many, "many");
  take(builtIn.other, "other");

  std::optional<QString> chosen;
  if (meta_->cardinalResolver)
    chosen = meta_->cardinalResolver(count, builtIn);
  else if (meta_->localeResolver)
    chosen = meta_->localeResolver(count, builtIn);
  else
    chosen = cardinalPluralForm(count, builtIn);
  const QString number = QString::number(count);
  if (!chosen) return number;
  return substituteTextParameters(*chosen, {{u"n", number}});
}

Translations TextGroup::root() const { return Translations(meta_); }

}  // namespace bryndle
