#pragma once

#include <string>
#include <string_view>

namespace bryndle::runner {

inline constexpr char16_t kReplacementCharacter = u'\uFFFD';

// The text with every surrogate that is not part of a pair replaced by U+FFFD, so that a
// strict conversion to UTF-8 cannot fail on it. An argument is never dropped or emptied for
// one bad code unit: an empty argument would read as the current folder.
std::u16string ReplaceUnpairedSurrogates(std::u16string_view text);

// The UTF-8 form of a UTF-16 text, unpaired surrogates as U+FFFD. The portable twin of the
// Windows conversion; both answer the same table of cases.
std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace bryndle::runner
