/*
 * Checks utf8Size against Qt's own encoder and cutText against a table of limits counted in UTF-16
 * units, with surrogate pairs as the critical case.
 */
#include "common/util/text_bounds.h"

#include <gtest/gtest.h>

namespace bryndle {
namespace {

TEST(Utf8Size, IsTheSizeOfTheTextsUtf8) {
  const QString cases[] = {
      QString(),
      QStringLiteral("plain"),
      QString::fromUtf8("\xc3\xa9\xc3\xa9\xc3\xa9"),  // three characters of two bytes
      QString::fromUtf8("\xe2\x82\xac \xf0\x9f\x98\x80"),
      QString(QChar(0xD800)),                        // a lone high surrogate
      QString(QChar(0xDC00)) + QStringLiteral("x"),  // a lone low surrogate
      QStringLiteral("a") + QChar(0xD83D),           // a pair cut at its end
      QString(QChar(0xFFFE)) + QChar(0x7F) + QChar(0x80) + QChar(0x7FF) + QChar(0x800),
  };
  for (const QString& text : cases) {
    // toUtf8 is the reference, so a lone surrogate must count as many bytes as Qt writes in its
    // place.
    EXPECT_EQ(utf8Size(text), text.toUtf8().size()) << text.toStdString();
  }
  EXPECT_EQ(utf8Size(QString::fromUtf8("\xc3\xa9\xc3\xa9\xc3\xa9")), 6);
}

TEST(CutText, KeepsShortTextsAndNeverSplitsAPair) {
  // One character held as two UTF-16 units: after "ab" a limit of 3 would end inside the pair, so
  // "ab" is left, while 4 keeps the whole character.
  const QString face = QString::fromUtf8("\xf0\x9f\x98\x80");
  struct Case {
    QString text;
    qsizetype max;
    QString expected;
  };
  const Case cases[] = {
      {QStringLiteral("short"), 10, QStringLiteral("short")},
      {QStringLiteral("exact"), 5, QStringLiteral("exact")},
      {QStringLiteral("longer"), 4, QStringLiteral("long")},
      {QStringLiteral("ab") + face, 3, QStringLiteral("ab")},
      {QStringLiteral("ab") + face, 4, QStringLiteral("ab") + face},
      {face + face, 1, QString()},
      {QStringLiteral("x"), 0, QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cutText(c.text, c.max), c.expected) << c.text.toStdString() << " " << c.max;
  }
}

}  // namespace
}  // namespace bryndle
