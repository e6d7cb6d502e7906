#include "common/util/file_name_counter.h"

#include "common/util/file_path_string_ext.h"

#include <QRegularExpression>

namespace bryndle {

QString withCount(const QString& name, int count) {
  const qsizetype dot = name.lastIndexOf(u'.');
  QString base = dot < 0 ? name : name.left(dot);

  // Digits are ASCII only, blanks any Unicode white space; \z so that a trailing line break
  // is not taken for the end.
  static const QRegularExpression numbered(QStringLiteral("^(.*)\\s\\([0-9]+\\)\\z"),
                                           QRegularExpression::UseUnicodePropertiesOption |
                                               QRegularExpression::DotMatchesEverythingOption);
  if (const auto match = numbered.match(base); match.hasMatch()) base = match.captured(1);

  return withExtension(base + QStringLiteral(" (") + QString::number(count) + u')',
                       extension(name));
}

QString withExtension(const QString& base, const QString& extension) {
  return extension.isEmpty() ? base : base + u'.' + extension;
}

QString parentPath(const QString& path) {
  QString normalised = path;
  normalised.replace(u'\\', u'/');
  const qsizetype slash = normalised.lastIndexOf(u'/');
  return slash < 0 ? QString() : normalised.left(slash);
}

}  // namespace bryndle
