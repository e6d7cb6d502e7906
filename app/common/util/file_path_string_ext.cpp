/*
 * Works on the text of a path alone, without touching the file system. The type lookup and the
 * renaming both take their extension from extension(), so its lower-casing carries over to them.
 */
#include "common/util/file_path_string_ext.h"

#include <QHash>

namespace bryndle {

QString extension(const QString& path) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return {};
  return path.mid(dot + 1).toLower();
}

// "C:\docs\a.txt" gives "a.txt"; a path ending in a separator gives an empty name.
QString fileName(const QString& path) {
  QString normalized = path;
  normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const qsizetype slash = normalized.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? normalized : normalized.mid(slash + 1);
}

FileType guessFileType(const QString& path) {
  // Keys must be lower case to be found: "IMG.JPG" is looked up as "jpg".
  static const QHash<QString, FileType> types{
      {QStringLiteral("bmp"), FileType::image},  {QStringLiteral("jpg"), FileType::image},
      {QStringLiteral("jpeg"), FileType::image}, {QStringLiteral("heic"), FileType::image},
      {QStringLiteral("png"), FileType::image},  {QStringLiteral("gif"), FileType::image},
      {QStringLiteral("svg"), FileType::image},  {QStringLiteral("mp4"), FileType::video},
      {QStringLiteral("mov"), FileType::video},  {QStringLiteral("pdf"), FileType::pdf},
      {QStringLiteral("txt"), FileType::text},   {QStringLiteral("apk"), FileType::apk},
  };
  return types.value(extension(path), FileType::other);
}

// "Photo.JPG" with "cat" gives "cat.jpg".
QString withFileNameKeepExtension(const QString& path, const QString& newBaseName) {
  return newBaseName + QLatin1Char('.') + extension(path);
}

}  // namespace bryndle
