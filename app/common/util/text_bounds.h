#pragma once

#include <QString>
#include <QStringView>

namespace bryndle {

// The first maxLength UTF-16 units of text, one fewer where the cut would split a surrogate
// pair; the text itself (shared, not copied) when it is short enough.
inline QString cutText(const QString& text, qsizetype maxLength) {
  if (text.size() <= maxLength) return text;
  qsizetype length = maxLength;
  if (length > 0 && text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate()) {
    --length;
  }
  return text.left(length);
}

// The size of text.toUtf8() without making it (a message of 15 MB would take 45 MB for it): a
// surrogate pair is four bytes; a lone surrogate is written as "?", one byte.
inline qint64 utf8Size(QStringView text) {
  qint64 bytes = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t unit = text[i].unicode();
    if (unit < 0x80) {
      bytes += 1;
    } else if (unit < 0x800) {
      bytes += 2;
    } else if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
      bytes += 4;
      ++i;
    } else if (QChar::isSurrogate(unit)) {
      bytes += 1;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

}  // namespace bryndle
