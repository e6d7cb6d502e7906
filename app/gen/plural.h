#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace bryndle {

// The plural forms of one text, as a locale's grammar names them. A text gives only the forms
// its language needs; English texts give `one` and `other`.
struct PluralForms {
  std::optional<QString> zero;
  std::optional<QString> one;
  std::optional<QString> two;
  std::optional<QString> few;
  std::optional<QString> many;
  std::optional<QString> other;
};

// The forms of an English text.
inline PluralForms oneOtherForms(QString one, QString other) {
  PluralForms forms;
  forms.one = std::move(one);
  forms.other = std::move(other);
  return forms;
}

// Chooses the form for a count. Answers nothing when the chosen form is missing.
using PluralResolver = std::function<std::optional<QString>(qint64 count, const PluralForms&)>;

// The cardinal rule of every built-in locale: 0 takes `zero`, 1 takes `one`, and each falls
// back to `other`; any other count takes `other`.
std::optional<QString> cardinalPluralForm(qint64 count, const PluralForms& forms);

}  // namespace bryndle
