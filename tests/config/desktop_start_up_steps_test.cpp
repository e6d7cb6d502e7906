/*
 * Checks two parts of the desktop start: reading the accent colour through a fake plug-in, and
 * making path arguments absolute for a hand-over.
 */
#include "config/desktop_start_up_steps.h"

#include <gtest/gtest.h>

#include <array>

#include "support/await_task.h"
#include "support/fake_plugins.h"

namespace bryndle {
namespace {

// Start-up reads the accent colours from the registered plug-in.
TEST(DesktopStartUp, ReadsTheAccentColoursFromThePlugIn) {
  for (const bool offered : {true, false}) {
    test::FakePlugins plugins;
    if (offered) plugins.accentColors.accent = QColor(Qt::darkGreen);
    DesktopStartUpSteps steps(nullptr, plugins.table());
    const auto read = test::awaitTask(steps.readAccentColors());
    ASSERT_TRUE(read->done);
    // An answer of false is still a value, which tells "no colour offered" apart from a task that
    // gave no result.
    EXPECT_EQ(read->value, std::optional<bool>(offered));
    EXPECT_EQ(plugins.accentColors.accentAsked, 1);
  }
}

TEST(HandOverArguments, RelativePathsBecomeAbsoluteAndEverythingElseStays) {
  struct Case {
    QStringList given;
    QStringList expected;
  };
  // Paths are resolved against /home/u and cleaned, so ../b/c.txt becomes /home/b/c.txt. After
  // --share just the next argument is left as it stands; the "d" behind it is a path again. A
  // --share at the end has no text to skip and must not read past the list.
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
