/*
 * Builds document URIs inside an Android tree and requests the folders a file needs.
 * createMissingDirectoriesAndroid walks the file's path from the top, gets each parent's URI from
 * convertTreeUriToDocumentUri and passes it to createDirectory, which logs and invokes the
 * supplied call.
 */
#include "util/android_document_tree.h"

#include <QStringList>
#include <QUrl>

#include "common/util/logger.h"
#include "common/util/logger_names.h"

namespace bryndle {

QString convertTreeUriToDocumentUri(const std::optional<QString>& relativePath,
                                    const QString& treeUri) {
  const QString marker = QStringLiteral("/tree/");
  const qsizetype at = treeUri.indexOf(marker);
  // The root's document id is whatever follows "/tree/". With root id "primary%3ADocs" and
  // relative path "a/b", the result ends in "/document/primary%3ADocs%2Fa%2Fb", because slashes
  // within the path are encoded too.
  const QString documentId = at < 0 ? QString() : treeUri.mid(at + marker.size());
  QString uri = treeUri + QStringLiteral("/document/") + documentId;
  if (relativePath) {
    // Encoded as a URI component: only letters, digits and -_.!~*'() stay as they are.
    uri += QStringLiteral("%2F") +
           QString::fromLatin1(QUrl::toPercentEncoding(*relativePath, "!*'()"));
  }
  return uri;
}

void createDirectory(const QString& name, const QString& parentDocumentUri,
                     const CreateDirectoryCall& call) {
  Logger(logger_names::androidSaf)
      .info(QStringLiteral("Creating directory \"%1\" in %2").arg(name, parentDocumentUri));
  if (call) call(parentDocumentUri, name);
}

void createMissingDirectoriesAndroid(QSet<QString>& created, const QString& relativeFilePath,
                                     const QString& treeUri, const CreateDirectoryCall& call) {
  const QStringList parts = relativeFilePath.split(QLatin1Char('/'));
  // Stops before the last part, the file name: "a/b/c.txt" yields the keys "a" and "a/b", and
  // "c.txt" yields none.
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const QString key = parts.mid(0, i + 1).join(QLatin1Char('/'));
    if (created.contains(key)) continue;
    const std::optional<QString> parent =
        i == 0 ? std::nullopt : std::optional<QString>(parts.mid(0, i).join(QLatin1Char('/')));
    createDirectory(parts[i], convertTreeUriToDocumentUri(parent, treeUri), call);
    created.insert(key);
  }
}

}  // namespace bryndle
