#include "pages/receive_page.h"

#include <gtest/gtest.h>

namespace bryndle {
namespace {

// A long line is shown in lines the text box lays out one at a time; nothing of the message
// is lost on the way, and no pair of surrogates is split.
TEST(MessageForDisplay, BreaksOnlyLongLinesAndLosesNothing) {
  const QString face = QString::fromUtf8("\xf0\x9f\x98\x80");
  const QString cases[] = {
      QString(),
      QStringLiteral("short\nlines\n"),
      QString(10, QLatin1Char('x')),
      QString(25, QLatin1Char('x')),
      QStringLiteral("words that go on and on and on and on, longer than a line"),
      QString(9, QLatin1Char('y')) + face + QString(20, QLatin1Char('y')),
      QStringLiteral("a\n") + QString(31, QLatin1Char('z')) + QStringLiteral("\nb"),
  };
  for (const QString& text : cases) {
    SCOPED_TRACE(text.toStdString());
    const QString shown = messageForDisplay(text, 10);
    for (const QString& line : shown.split(QLatin1Char('\n'))) EXPECT_LE(line.size(), 10);
    EXPECT_EQ(QString(shown).remove(QLatin1Char('\n')), QString(text).remove(QLatin1Char('\n')));
    EXPECT_FALSE(shown.contains(QChar(0xD83D) + QStringLiteral("\n")));
    if (text.split(QLatin1Char('\n')).size() == shown.split(QLatin1Char('\n')).size()) {
      EXPECT_EQ(shown, text);
    }
  }
  // A line breaks after its last blank where one lies in the second half.
  EXPECT_EQ(messageForDisplay(QStringLiteral("aaaaaa bbbbbb"), 10),
            QStringLiteral("aaaaaa \nbbbbbb"));
}

}  // namespace
}  // namespace bryndle
