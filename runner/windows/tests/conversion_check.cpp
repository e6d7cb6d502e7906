// Runs the table of UTF-16 cases against the Windows conversion of the runner; exit code 0
// when every case gives its bytes. Run under Wine by the tests.
#include <cstdio>
#include <string>

#include "command_line.h"
#include "utf16_cases.h"

int wmain() {
  int failures = 0;
  for (const auto& test_case : bryndle::runner::test::kUtf16Cases) {
    const std::u16string text(test_case.utf16);
    const std::string utf8 =
        bryndle::runner::Utf16ToUtf8(reinterpret_cast<const wchar_t*>(text.c_str()));
    if (utf8 != test_case.utf8) {
      std::printf("FAIL %s\n", test_case.name);
      ++failures;
    }
  }
  if (!bryndle::runner::Utf16ToUtf8(nullptr).empty()) {
    std::printf("FAIL a null text\n");
    ++failures;
  }
  std::printf("%d of %zu cases failed\n", failures, bryndle::runner::test::kUtf16Cases.size() + 1);
  return failures == 0 ? 0 : 1;
}
