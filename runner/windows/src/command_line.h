#pragma once

#include <string>
#include <vector>

namespace bryndle::runner {

// The UTF-8 form of a wide text; a null text gives the empty text. Unpaired surrogates become
// U+FFFD, so an argument keeps its place and never turns empty.
std::string Utf16ToUtf8(const wchar_t* text);

// The process's arguments without the program's own path, each as UTF-8.
std::vector<std::string> CollectCommandLineArguments();

}  // namespace bryndle::runner
