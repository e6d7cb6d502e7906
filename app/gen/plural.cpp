/*
 * Picks a plural form by exact count, so -1 takes `other` like 2.
 */
#include "gen/plural.h"

namespace bryndle {

std::optional<QString> cardinalPluralForm(qint64 count, const PluralForms& forms) {
  if (count == 0 && forms.zero) return forms.zero;
  if (count == 1 && forms.one) return forms.one;
  return forms.other;
}

}  // namespace bryndle
