/*
 * Converts UTF-16 to UTF-8 in two passes: the first replaces lone surrogates, the second joins the
 * remaining pairs into code points and encodes them. The second pass relies on the first, since it
 * reads the unit after a high surrogate without checking it.
 */
#include "utf16_text.h"

namespace bryndle::runner {
namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Picks one to four bytes by the size of the code point; U+20AC takes the third branch and becomes
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace

std::u16string ReplaceUnpairedSurrogates(std::u16string_view text) {
  std::u16string clean(text);
  for (size_t i = 0; i < clean.size(); ++i) {
    if (IsHighSurrogate(clean[i]) && i + 1 < clean.size() && IsLowSurrogate(clean[i + 1])) {
      // Steps over the low half, which would otherwise be taken for a lone surrogate on the next
      // round.
      ++i;
    } else if (IsHighSurrogate(clean[i]) || IsLowSurrogate(clean[i])) {
      clean[i] = kReplacementCharacter;
    }
  }
  return clean;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  const std::u16string clean = ReplaceUnpairedSurrogates(text);
  std::string out;
  // Three bytes per unit is the upper bound: a single unit needs at most three, and a pair needs
  // four for its two units.
  out.reserve(clean.size() * 3);
  for (size_t i = 0; i < clean.size(); ++i) {
    // For the pair D83D DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600.
    char32_t code_point = clean[i];
    if (IsHighSurrogate(clean[i])) {
      // Paired: ReplaceUnpairedSurrogates left only whole pairs.
      code_point = 0x10000 + ((clean[i] - 0xD800) << 10) + (clean[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, code_point);
  }
  return out;
}

}  // namespace bryndle::runner
