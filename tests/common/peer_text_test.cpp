/*
 * Checks that text received from a peer loses its hidden formatting marks and comes out wrapped in
 * one isolate pair. A table pairs received text with what should remain, and each row goes through
 * both the bare removal and the full display form. The other tests cover empty input, repeated
 * display and the exact set of marks.
 */
#include "common/util/peer_text.h"

#include <gtest/gtest.h>

namespace bryndle {
namespace {

const QString kIsolateStart(QChar(0x2068));
const QString kIsolateEnd(QChar(0x2069));

QString isolated(const QString& text) { return kIsolateStart + text + kIsolateEnd; }

struct ShownCase {
  const char16_t* received;
  const char16_t* shown;  // between the isolates
};

// A peer's text with every hidden mark taken out, then isolated: the extension read is the
// real one and nothing around it moves.
TEST(PeerTextTest, RemovesHiddenMarksAndIsolatesWhatIsLeft) {
  const ShownCase cases[] = {
      {u"photo\u202egnp.scr", u"photognp.scr"},
      {u"Bob\u202etxet", u"Bobtxet"},
      {u"\u2067evil\u2069.exe", u"evil.exe"},
      {u"\u202a\u202b\u202c\u202d\u200e\u200f\u061cmarks", u"marks"},
      {u"zero\u200bwidth\u200c\u200d\u2060\ufeff", u"zerowidth"},
      {u"a\u2066b\u2068c\u2069d", u"abcd"},
      {u"plain.txt", u"plain.txt"},
      {u"<b>x</b>", u"<b>x</b>"},
      {u"\u05e9\u05dc\u05d5\u05dd.png", u"\u05e9\u05dc\u05d5\u05dd.png"},
      {u"caf\u00e9 \U0001F600", u"caf\u00e9 \U0001F600"},
  };
  for (const ShownCase& c : cases) {
    const QString received = QString::fromUtf16(c.received);
    const QString shown = QString::fromUtf16(c.shown);
    EXPECT_EQ(withoutHiddenMarks(received), shown) << received.toStdString();
    EXPECT_EQ(displayPeerText(received), isolated(shown)) << received.toStdString();
  }
}

TEST(PeerTextTest, NothingIsLeftEmptyAndShowingTwiceChangesNothing) {
  EXPECT_EQ(displayPeerText(QString()), QString());
  // Text made up only of marks gives an empty string, not an isolate pair around nothing.
  EXPECT_EQ(displayPeerText(QString::fromUtf16(u"\u202e\u200b")), QString());
  const QString once = displayPeerText(QString::fromUtf16(u"Bob\u202etxet"));
  // The isolates added the first time are hidden marks themselves, so they must be removed before
  // wrapping again or they would pile up.
  EXPECT_EQ(displayPeerText(once), once);
  EXPECT_EQ(isolatedPeerText(QStringLiteral("x")), isolated(QStringLiteral("x")));
}

TEST(PeerTextTest, NamesExactlyTheHiddenMarks) {
  int marks = 0;
  // The counter is wider than 16 bits so that it can pass 0xFFFF; a char16_t would wrap to 0 and
  // never end the loop.
  for (char32_t code = 0; code <= 0xFFFF; ++code) {
    if (isHiddenFormatMark(static_cast<char16_t>(code))) ++marks;
  }
  // U+061C, U+200B-U+200F, U+202A-U+202E, U+2060, U+2066-U+2069, U+FEFF.
  EXPECT_EQ(marks, 1 + 5 + 5 + 1 + 4 + 1);
}

}  // namespace
}  // namespace bryndle
