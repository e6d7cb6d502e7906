/*
 * Damages the stored identity between two starts of the settings store and checks how the next
 * start recovers. Each parameter supplies one unusable stored value, which the test writes into
 * the file that a first start made. The second start must replace the identity, keep the damaged
 * file as a copy and leave one notice, and a third start must find nothing more to tell. A second
 * fixture covers the plain case, where a readable identity survives a restart.
 */
#include "persistence_test_support.h"
#include "provider/security_context.h"

namespace bryndle {
namespace {

using IdentityJson = nlohmann::ordered_json;

// A value as the store writes a protected one, for `protection`'s user.
std::string protectedIdentityValue(test::FakeDataProtection& protection, const QByteArray& plain) {
  return "bryndle-protected:1:" +
         protection.protect(plain, QByteArrayLiteral("sk_security_context"))
             .toBase64()
             .toStdString();
}

// `stored` is a function because the parameters are built before any test has a `protection` to
// hand over. `name` becomes part of the test's name, so it must be unique and made of letters and
// digits.
struct UnreadableIdentity {
  const char* name;
  // The stored value that replaces the identity of a first start.
  std::function<IdentityJson(test::FakeDataProtection& mine)> stored;
};

class UnreadableIdentityTest : public test::SettingsFolderFixture,
                               public ::testing::WithParamInterface<UnreadableIdentity> {};

// The device gets a new identity, so peers and favourites no longer know it: the user is told
// once where the settings as they were are kept, and every other setting stays.
TEST_P(UnreadableIdentityTest, GivesANewIdentityKeepsTheOldFileAndTellsTheUserOnce) {
  {
    // The block ends the first store before its file is edited. The port is a marker that must
    // survive the repair.
    const auto first = open();
    test::finishTask(first->setPort(50321));
  }
  IdentityJson file = readJson(locations.normalFile());
  file[std::string(kSettingsKeyPrefix) + "sk_security_context"] = GetParam().stored(*protection);
  // These exact bytes are compared with the kept copy below.
  const QByteArray before = QByteArray::fromStdString(file.dump());
  writeFile(locations.normalFile(), before);

  const auto service = open();
  EXPECT_FALSE(service->isFirstAppStart());
  // One identity from the first start and one replacement; the fake context carries that count,
  // hence "2".
  EXPECT_EQ(generatedContexts, 2);
  EXPECT_EQ(service->getSecurityContext(), test::fakeSecurityContext(QStringLiteral("2")));
  EXPECT_EQ(service->getPort(), 50321);
  EXPECT_EQ(service->getAlias(), QStringLiteral("Linux-1234"));

  const QStringList copies = corruptCopies(locations.normalFile());
  ASSERT_EQ(copies.size(), 1);
  const QString kept = QFileInfo(locations.normalFile()).absoluteDir().filePath(copies[0]);
  EXPECT_EQ(readFile(kept), before);
  ASSERT_EQ(service->startNotices().size(), 1);
  const QString notice = service->startNotices()[0];
  EXPECT_TRUE(notice.contains(QStringLiteral("new identity"))) << notice.toStdString();
  EXPECT_TRUE(notice.contains(QStringLiteral("favourites")));
  EXPECT_TRUE(notice.contains(kept)) << notice.toStdString();

  // A count still at 2 shows that the replacement was stored, not made anew at each start.
  const auto again = open();
  EXPECT_TRUE(again->startNotices().isEmpty());
  EXPECT_EQ(again->getSecurityContext(), test::fakeSecurityContext(QStringLiteral("2")));
  EXPECT_EQ(generatedContexts, 2);
}

INSTANTIATE_TEST_SUITE_P(
    StoredValues, UnreadableIdentityTest,
    ::testing::Values(
        UnreadableIdentity{"ClearTextThatIsNoJson",
                           [](test::FakeDataProtection&) { return IdentityJson("not json"); }},
        UnreadableIdentity{
            "ClearObjectWithoutItsKeys",
            [](test::FakeDataProtection&) { return IdentityJson("{\"privateKey\": \"k\"}"); }},
        UnreadableIdentity{"ProtectedTextThatIsNoJson",
                           [](test::FakeDataProtection& mine) {
                             // Unprotecting succeeds here, so only the cut-off JSON makes the
                             // value unusable.
                             return IdentityJson(protectedIdentityValue(mine, "{\"privateKey"));
                           }},
        UnreadableIdentity{"ANumber", [](test::FakeDataProtection&) { return IdentityJson(42); }},
        UnreadableIdentity{"ProtectedForAnotherUser",
                           [](test::FakeDataProtection&) {
                             // The identity itself is well formed; only the user it was protected
                             // for differs.
                             test::FakeDataProtection other("someone-else");
                             const QString identity = encodeSecurityContext(
                                 test::fakeSecurityContext(QStringLiteral("9")));
                             return IdentityJson(protectedIdentityValue(other, identity.toUtf8()));
                           }}),
    [](const auto& info) { return std::string(info.param.name); });

class ReadableIdentityTest : public test::SettingsFolderFixture {};

// An identity that reads well is kept and nothing is told.
TEST_F(ReadableIdentityTest, IsKeptWithoutANotice) {
  { open(); }
  const auto service = open();
  // The second start read the stored identity, so the count stays at 1.
  EXPECT_EQ(generatedContexts, 1);
  EXPECT_TRUE(service->startNotices().isEmpty());
  EXPECT_TRUE(corruptCopies(locations.normalFile()).isEmpty());
}

}  // namespace
}  // namespace bryndle
