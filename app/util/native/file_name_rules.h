#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace bryndle {

// The longest file name that we create, in UTF-8 bytes: the limit of the usual Linux file
// systems, and never more than the 255 UTF-16 units that Windows allows.
inline constexpr int kMaxFileNameBytes = 255;

// One segment of a peer's name made into a legal Windows file name (which is legal on every
// platform we run on), in NFC: control characters, direction and zero-width marks and
// <>:"/\|?* become "_", a trailing run of dots and blanks becomes one "_", a reserved device
// name at the start becomes "_", an empty result becomes "untitled", and the result is cut to
// `maxBytes` UTF-8 bytes at a character boundary.
QString legalFileName(const QString& segment, int maxBytes = kMaxFileNameBytes);

// Where a peer's name asks to be saved below the destination.
struct SaveTarget {
  QStringList folders;  // legal sub-folder segments, outermost first; empty for the destination
  QString fileName;     // the legal name of the file itself
};

// Splits the name at "/" and "\", resolves "." and ".." and drops empty segments. Throws
// PathTraversalError when a ".." would climb above the destination or a segment names a
// drive ("C:"). Every segment of the result is legal, so joined to the destination it can
// only name something inside it.
SaveTarget resolveSaveTarget(const QString& name);

// Candidate `count` of the free-name search: the name itself for 1, then withCount(name,
// count), shortened in its base so that it stays within `maxBytes`.
QString candidateFileName(const QString& fileName, int count, int maxBytes = kMaxFileNameBytes);

// Makes sure the destination of a session exists as a folder we may write into, creating it
// with every missing parent (as the sub-folders that a file name asks for are made). Answers
// why it cannot be, naming the folder; nothing when it can. A document-tree address
// ("content://") is the platform's own and is taken as it is.
std::optional<QString> prepareDestinationFolder(const QString& folder);

// Whether `path` lies inside `folder`, compared segment by segment after cleaning both.
bool isInsideFolder(const QString& folder, const QString& path);

// Our own name for a file while it is being received, in the folder it is received into: hidden,
// naming this program and the process that writes it, unique within that process, as
// ".bryndle-4242-00c0ffee12345678.part". The free-name search never gives a peer's file such
// a name, so that what matches it exactly is ours.
QString temporaryFileName(qint64 processId, quint64 unique);
// The process that wrote a file of this temporary name of ours; nothing for any other name.
std::optional<qint64> temporaryFileOwner(const QString& name);
inline bool isTemporaryFileName(const QString& name) {
  return temporaryFileOwner(name).has_value();
}

}  // namespace bryndle
