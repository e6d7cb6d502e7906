/*
 * Feeds conversion tests from one compile-time table: first well-formed text needing one to four
 * bytes a character, then surrogates without a partner, each of which must become U+FFFD, the
 * bytes EF BF BD.
 */
#pragma once

// UTF-16 texts and the UTF-8 bytes they must become, for both conversions of the runner.

#include <array>
#include <string_view>

namespace bryndle::runner::test {

struct Utf16Case {
  const char* name;
  std::u16string_view utf16;
  std::string_view utf8;
};

inline constexpr std::array kUtf16Cases = {
    Utf16Case{"empty", u"", ""},
    Utf16Case{"ascii with a space", u"b c.txt", "b c.txt"},
    Utf16Case{"latin letters", u"K\u00f6ln-\u00e9t\u00e9", "K\xc3\xb6ln-\xc3\xa9t\xc3\xa9"},
    Utf16Case{"three-byte letters", u"\u65e5\u672c\u8a9e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
    Utf16Case{"astral character", u"a\U0001F600b",
              "a\xf0\x9f\x98\x80"
              "b"},
    Utf16Case{"last code point", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
    Utf16Case{"unpaired high surrogate", std::u16string_view(u"x\xD83Dy", 3), "x\xef\xbf\xbdy"},
    Utf16Case{"unpaired low surrogate at the end", std::u16string_view(u"x\xDE00", 2),
              "x\xef\xbf\xbd"},
    Utf16Case{"reversed pair", std::u16string_view(u"\xDE00\xD83D", 2), "\xef\xbf\xbd\xef\xbf\xbd"},
};

}  // namespace bryndle::runner::test
