#include "config/desktop_start_up_steps.h"

#include <gtest/gtest.h>

#include <array>

namespace bryndle {
namespace {

TEST(HandOverArguments, RelativePathsBecomeAbsoluteAndEverythingElseStays) {
  struct Case {
    QStringList given;
    QStringList expected;
  };
  const std::array cases{
      Case{{QStringLiteral("a.txt")}, {QStringLiteral("/home/u/a.txt")}},
      Case{{QStringLiteral("../b/c.txt")}, {QStringLiteral("/home/b/c.txt")}},
      Case{{QStringLiteral("/tmp/x")}, {QStringLiteral("/tmp/x")}},
      Case{{QStringLiteral("-v"), QStringLiteral("--hidden")},
           {QStringLiteral("-v"), QStringLiteral("--hidden")}},
      // The shared-items text is not a path, even when it looks like a relative one.
      Case{{QStringLiteral("--share"), QStringLiteral("{}"), QStringLiteral("d")},
           {QStringLiteral("--share"), QStringLiteral("{}"), QStringLiteral("/home/u/d")}},
      Case{{QStringLiteral("--share")}, {QStringLiteral("--share")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(absoluteArguments(c.given, QStringLiteral("/home/u")), c.expected)
        << c.given.join(QLatin1Char(' ')).toStdString();
  }
}

}  // namespace
}  // namespace bryndle
