/*
 * Prepares text from a peer for display in two steps: hidden format marks are removed, then the
 * rest is wrapped in a pair of directional isolates. The order matters, since the isolates are
 * themselves hidden marks and cleaning afterwards would strip them.
 */
#include "common/util/peer_text.h"

namespace bryndle {

namespace {
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;
}  // namespace

QString withoutHiddenMarks(const QString& text) {
  qsizetype first = 0;
  while (first < text.size() && !isHiddenFormatMark(text.at(first).unicode())) ++first;
  if (first == text.size()) return text;  // the usual case: shared, not copied
  QString result;
  result.reserve(text.size());
  result.append(QStringView(text).left(first));
  // Starts after `first`, which is known to be a mark; everything before it was copied above.
  for (qsizetype i = first + 1; i < text.size(); ++i) {
    if (!isHiddenFormatMark(text.at(i).unicode())) result.append(text.at(i));
  }
  return result;
}

QString isolatedPeerText(const QString& cleaned) {
  // Empty text stays empty, so callers can still test for it.
  if (cleaned.isEmpty()) return cleaned;
  QString result;
  result.reserve(cleaned.size() + 2);
  result.append(QChar(kFirstStrongIsolate));
  result.append(cleaned);
  result.append(QChar(kPopDirectionalIsolate));
  return result;
}

bool isIsolatedPeerText(const QString& text) {
  return text.size() >= 2 && text.front() == QChar(kFirstStrongIsolate) &&
         text.back() == QChar(kPopDirectionalIsolate);
}

QString displayPeerText(const QString& text) { return isolatedPeerText(withoutHiddenMarks(text)); }

}  // namespace bryndle
