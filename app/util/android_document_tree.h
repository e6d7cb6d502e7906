#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace bryndle {

// Helpers for folders inside an Android document tree, chosen by the user as destination.
// The desktop builds never call the system with them; the channel call is a parameter.

// The document URI of `relativePath` inside the tree `treeUri`, or of the tree's root.
QString convertTreeUriToDocumentUri(const std::optional<QString>& relativePath,
                                    const QString& treeUri);

// Asks the system to create folder `name` in the document `parentDocumentUri`.
using CreateDirectoryCall =
    std::function<void(const QString& parentDocumentUri, const QString& directoryName)>;

void createDirectory(const QString& name, const QString& parentDocumentUri,
                     const CreateDirectoryCall& call);

// Creates every missing parent folder of `relativeFilePath` ("/" separated) inside the tree,
// top first, and remembers each in `created` so that later files create nothing twice.
void createMissingDirectoriesAndroid(QSet<QString>& created, const QString& relativeFilePath,
                                     const QString& treeUri, const CreateDirectoryCall& call);

}  // namespace bryndle
