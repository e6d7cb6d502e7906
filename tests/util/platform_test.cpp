#include <gtest/gtest.h>

#include "util/platform.h"

namespace bryndle {
namespace {

struct PlatformCase {
  const char* name;
  TargetPlatform platform;
  const char* sessionType;
  bool desktop, tray, shareIntent, fileSystem, notWayland;
};

class PlatformChecksTest : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformChecksTest, NamedChecksAnswerForThePlatform) {
  const PlatformCase& c = GetParam();
  const ScopedPlatformOverride scope({c.platform, QString::fromLatin1(c.sessionType)});
  EXPECT_EQ(checkPlatformIsDesktop(), c.desktop);
  EXPECT_EQ(checkPlatformHasTray(), c.tray);
  EXPECT_EQ(checkPlatformCanReceiveShareIntent(), c.shareIntent);
  EXPECT_EQ(checkPlatformWithFileSystem(), c.fileSystem);
  EXPECT_EQ(checkPlatformIsNotWaylandDesktop(), c.notWayland);
  EXPECT_TRUE(checkPlatform({TargetPlatform::Fuchsia, c.platform}));
}

INSTANTIATE_TEST_SUITE_P(
    AllPlatforms, PlatformChecksTest,
    ::testing::Values(
        PlatformCase{"Windows", TargetPlatform::Windows, "wayland", true, true, false, true, true},
        PlatformCase{"LinuxX11", TargetPlatform::Linux, "x11", true, true, false, true, true},
        PlatformCase{"LinuxWayland", TargetPlatform::Linux, "wayland", true, true, false, true,
                     false},
        PlatformCase{"MacOS", TargetPlatform::MacOS, "", true, true, false, true, true},
        PlatformCase{"Android", TargetPlatform::Android, "", false, false, true, true, true},
        PlatformCase{"IOS", TargetPlatform::IOS, "", false, false, true, false, true}),
    [](const ::testing::TestParamInfo<PlatformCase>& info) {
      return std::string(info.param.name);
    });

TEST(PlatformOverrideTest, NestedOverridesRestoreTheOuterValue) {
  const TargetPlatform build = PlatformEnvironment::current().platform;
  {
    const ScopedPlatformOverride outer({TargetPlatform::Windows, {}});
    {
      const ScopedPlatformOverride inner({TargetPlatform::Android, {}});
      EXPECT_EQ(PlatformEnvironment::current().platform, TargetPlatform::Android);
    }
    EXPECT_EQ(PlatformEnvironment::current().platform, TargetPlatform::Windows);
    EXPECT_FALSE(checkPlatform({TargetPlatform::Linux, TargetPlatform::MacOS}));
  }
  EXPECT_EQ(PlatformEnvironment::current().platform, build);
  EXPECT_EQ(build, PlatformEnvironment::buildPlatform());
}

}  // namespace
}  // namespace bryndle
