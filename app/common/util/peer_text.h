#pragma once

#include <QString>

namespace bryndle {

// Direction marks, embeddings, overrides and isolates (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069) and the zero-width characters (U+200B-U+200D, U+2060, U+FEFF): invisible
// characters with which a name can show another order, or another name, than it has.
constexpr bool isHiddenFormatMark(char16_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x200B && code <= 0x200D) ||
         (code >= 0x202A && code <= 0x202E) || code == 0x2060 ||
         (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

// A peer's text with every hidden format mark removed, so that what a screen shows reads in
// the order in which it was sent. For measuring and eliding before isolatedPeerText.
QString withoutHiddenMarks(const QString& text);

// Text already cleaned by withoutHiddenMarks (and maybe elided) put between FIRST STRONG
// ISOLATE and POP DIRECTIONAL ISOLATE, so that its own direction cannot move the text around
// it ("Bob" in "Bob wants to send you a file").
QString isolatedPeerText(const QString& cleaned);

// Whether `text` is one made by isolatedPeerText: it begins and ends with the isolates.
bool isIsolatedPeerText(const QString& text);

// What every screen shows of a peer's text (alias, model, file name, message): both of the
// above. Stored values keep the text as received; only what is shown goes through here.
QString displayPeerText(const QString& text);

}  // namespace bryndle
