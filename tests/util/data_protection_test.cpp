#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include "util/atomic_file.h"
#include "util/native/data_protection_linux.h"

namespace bryndle {
namespace {

class LinuxDataProtectionTest : public ::testing::Test {
 protected:
  QString keyFolder() const { return dir.path() + QStringLiteral("/config/keys"); }
  QTemporaryDir dir;
};

mode_t modeOf(const QString& path) {
  struct stat status {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
  return status.st_mode & 0777;
}

TEST_F(LinuxDataProtectionTest, RoundTripsAndCreatesPrivateKeyFile) {
  LinuxDataProtection protection(keyFolder());
  const QByteArray secret = "-----BEGIN RSA PRIVATE KEY-----\nabc";
  const QByteArray blob = protection.protect(secret, "sk_security_context");
  EXPECT_FALSE(blob.contains(secret));
  EXPECT_EQ(protection.unprotect(blob, "sk_security_context"), secret);

  EXPECT_EQ(modeOf(keyFolder()), 0700u);
  EXPECT_EQ(modeOf(protection.keyFilePath()), 0600u);
  EXPECT_EQ(QFileInfo(protection.keyFilePath()).size(), 32);

  // A second instance (the next start) reads the same key.
  LinuxDataProtection again(keyFolder());
  EXPECT_EQ(again.unprotect(blob, "sk_security_context"), secret);
}

TEST_F(LinuxDataProtectionTest, UsesAFreshNonceForEveryValue) {
  LinuxDataProtection protection(keyFolder());
  EXPECT_NE(protection.protect("same", "k"), protection.protect("same", "k"));
}

TEST_F(LinuxDataProtectionTest, RejectsTamperedOrMovedValues) {
  LinuxDataProtection protection(keyFolder());
  const QByteArray blob = protection.protect("token-value", "sk_show_token");
  for (qsizetype i = 0; i < blob.size(); ++i) {
    QByteArray changed = blob;
    changed[i] = char(changed[i] ^ 0x01);
    EXPECT_FALSE(protection.unprotect(changed, "sk_show_token").has_value()) << "byte " << i;
  }
  EXPECT_FALSE(protection.unprotect(blob, "sk_security_context").has_value());
  EXPECT_FALSE(protection.unprotect(blob.left(blob.size() - 1), "sk_show_token").has_value());
  EXPECT_FALSE(protection.unprotect(QByteArray(), "sk_show_token").has_value());
}

TEST_F(LinuxDataProtectionTest, AnotherUsersKeyCannotOpenTheValue) {
  LinuxDataProtection mine(keyFolder());
  LinuxDataProtection theirs(dir.path() + QStringLiteral("/other/keys"));
  const QByteArray blob = mine.protect("secret", "k");
  EXPECT_FALSE(theirs.unprotect(blob, "k").has_value());
  // Reading never creates a key.
  EXPECT_FALSE(QFile::exists(theirs.keyFilePath()));
}

TEST_F(LinuxDataProtectionTest, RefusesKeyFileThatOthersCanRead) {
  const QByteArray blob = LinuxDataProtection(keyFolder()).protect("secret", "k");
  LinuxDataProtection probe(keyFolder());
  ASSERT_EQ(::chmod(QFile::encodeName(probe.keyFilePath()).constData(), 0644), 0);

  LinuxDataProtection reader(keyFolder());
  EXPECT_FALSE(reader.unprotect(blob, "k").has_value());
  EXPECT_THROW(reader.protect("other", "k"), DataProtectionError);
}

TEST_F(LinuxDataProtectionTest, RefusesKeyFolderThatOthersCanEnter) {
  ASSERT_TRUE(QDir().mkpath(keyFolder()));
  ASSERT_EQ(::chmod(QFile::encodeName(keyFolder()).constData(), 0755), 0);
  LinuxDataProtection protection(keyFolder());
  EXPECT_THROW(protection.protect("secret", "k"), DataProtectionError);
  EXPECT_FALSE(QFile::exists(protection.keyFilePath()));
}

TEST_F(LinuxDataProtectionTest, RefusesSymlinkedKeyFile) {
  const QString target = dir.path() + QStringLiteral("/elsewhere.key");
  ASSERT_TRUE(QDir().mkpath(keyFolder()));
  ASSERT_EQ(::chmod(QFile::encodeName(keyFolder()).constData(), 0700), 0);
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(32, 'x'));
  }
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
  LinuxDataProtection protection(keyFolder());
  ASSERT_TRUE(QFile::link(target, protection.keyFilePath()));
  EXPECT_THROW(protection.protect("secret", "k"), DataProtectionError);
}

struct DamagedKey {
  const char* name;
  // Puts the damage in place of the key file.
  std::function<void(const QString& keyFile)> damage;
};

class DamagedKeyFileTest : public LinuxDataProtectionTest,
                           public ::testing::WithParamInterface<DamagedKey> {};

void writeKeyBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  file.close();
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
}

// A key file that cannot be a key is moved aside and replaced, as a missing one is made:
// what it protected reads as absent, and protecting works again at once.
TEST_P(DamagedKeyFileTest, IsMovedAsideAndReplaced) {
  const QByteArray blob = LinuxDataProtection(keyFolder()).protect("secret", "k");
  const QString keyFile = LinuxDataProtection(keyFolder()).keyFilePath();
  ASSERT_TRUE(QFile::remove(keyFile));
  GetParam().damage(keyFile);

  LinuxDataProtection reader(keyFolder());
  EXPECT_FALSE(reader.unprotect(blob, "k").has_value());
  ASSERT_TRUE(reader.movedAsideKeyFile().has_value());
  const QString aside = *reader.movedAsideKeyFile();
  EXPECT_TRUE(aside.startsWith(keyFile + QStringLiteral(".corrupt-"))) << aside.toStdString();
  EXPECT_TRUE(QFileInfo::exists(aside));

  const QByteArray fresh = reader.protect("again", "k");
  EXPECT_EQ(reader.unprotect(fresh, "k"), QByteArray("again"));
  EXPECT_EQ(QFileInfo(keyFile).size(), 32);
  EXPECT_EQ(modeOf(keyFile), 0600u);
  // The next start reads the new key and moves nothing.
  LinuxDataProtection next(keyFolder());
  EXPECT_EQ(next.unprotect(fresh, "k"), QByteArray("again"));
  EXPECT_FALSE(next.movedAsideKeyFile().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedKeyFileTest,
    ::testing::Values(
        DamagedKey{"Empty", [](const QString& path) { writeKeyBytes(path, {}); }},
        DamagedKey{"OneByteShort",
                   [](const QString& path) { writeKeyBytes(path, QByteArray(31, 'k')); }},
        DamagedKey{"OneByteLong",
                   [](const QString& path) { writeKeyBytes(path, QByteArray(33, 'k')); }},
        DamagedKey{"Folder",
                   [](const QString& path) {
                     ASSERT_TRUE(QDir().mkpath(path));
                     ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0700), 0);
                   }},
        DamagedKey{"Fifo",
                   [](const QString& path) {
                     ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Protecting first (no value was read before) moves the damaged key aside just the same.
TEST_F(LinuxDataProtectionTest, ProtectingOverAWrongSizedKeyMakesANewOne) {
  LinuxDataProtection(keyFolder()).protect("secret", "k");
  const QString keyFile = LinuxDataProtection(keyFolder()).keyFilePath();
  writeKeyBytes(keyFile, "short");
  LinuxDataProtection writer(keyFolder());
  const QByteArray blob = writer.protect("new", "k");
  EXPECT_TRUE(writer.movedAsideKeyFile().has_value());
  EXPECT_EQ(LinuxDataProtection(keyFolder()).unprotect(blob, "k"), QByteArray("new"));
}

TEST(AtomicFileTest, WritesOwnerOnlyFileAndReplacesWhole) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/a/b/settings.json");
  ASSERT_FALSE(writeFileAtomically(path, "first, longer content", true).has_value());
  EXPECT_EQ(modeOf(path), 0600u);
  ASSERT_FALSE(writeFileAtomically(path, "second", true).has_value());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("second"));
  EXPECT_EQ(modeOf(path), 0600u);
}

TEST(AtomicFileTest, ReportsFailureWhenTheFolderCannotBeMade) {
  QTemporaryDir dir;
  const QString blocker = dir.path() + QStringLiteral("/blocker");
  ASSERT_FALSE(writeFileAtomically(blocker, "a file, not a folder", false).has_value());
  EXPECT_TRUE(
      writeFileAtomically(blocker + QStringLiteral("/settings.json"), "x", true).has_value());
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("a file, not a folder"));
}

TEST(AtomicFileTest, CorruptCopyNameNeverRepeats) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/settings.json");
  const QString first = corruptCopyPath(path);
  EXPECT_TRUE(first.startsWith(path + QStringLiteral(".corrupt-")));
  QFile file(first);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_NE(corruptCopyPath(path), first);
}

}  // namespace
}  // namespace bryndle
