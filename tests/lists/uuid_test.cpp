/*
 * Checks the text form of time-based and random UUIDs. One test formats fixed values and compares
 * the whole text; the others call the live generators and match the result against one shared
 * pattern, whose captures pick out the digits that carry version, variant and node. For the
 * time-based ids the timestamp is put together again from the text, so that order and closeness to
 * the clock can be compared as plain numbers.
 */
#include "common/util/uuid.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdint>

namespace bryndle {
namespace {

// Capture 1 is the version digit, capture 2 the digit with the variant bits, capture 3 the first
// byte of the node. Only lowercase hex matches.
const QRegularExpression kUuidShape(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-([0-9a-f])[0-9a-f]{3}-([0-9a-f])[0-9a-f]{3}-"
                   "([0-9a-f]{2})[0-9a-f]{10}$"));

// 100-nanosecond intervals since 1582-10-15, read back out of a version-1 text.
std::uint64_t timestampOf(const QString& uuid) {
  const QStringList parts = uuid.split(u'-');
  const std::uint64_t low = parts[0].toULongLong(nullptr, 16);
  const std::uint64_t mid = parts[1].toULongLong(nullptr, 16);
  // The mask takes off the version digit: "11ec" becomes 0x1EC, and with mid 0x9414 and low
  // 0xC232AB00 the result is 0x1EC9414C232AB00.
  const std::uint64_t high = parts[2].toULongLong(nullptr, 16) & 0x0FFF;
  return (high << 48) | (mid << 32) | low;
}

TEST(UuidTest, LaysOutTheStandardTimeBasedExample) {
  // The example of RFC 9562, appendix A.1.
  const QString uuid =
      formatUuidV1(0x1EC9414C232AB00ULL, 0x33C8, QByteArray::fromHex("9f6bdeced846"));
  // The lowest part of the time comes first. The clock sequence 0x33C8 shows as b3c8 because the
  // variant sets its top two bits to 10.
  EXPECT_EQ(uuid, QStringLiteral("c232ab00-9414-11ec-b3c8-9f6bdeced846"));
}

TEST(UuidTest, TimeBasedIdsCarryVersionVariantAndARandomMulticastNode) {
  const QString uuid = uuidV1();
  const auto match = kUuidShape.match(uuid);
  ASSERT_TRUE(match.hasMatch()) << uuid.toStdString();
  EXPECT_EQ(match.captured(1), QStringLiteral("1"));
  // Top bits of 10 leave 8, 9, a or b as the digit.
  EXPECT_TRUE(QStringLiteral("89ab").contains(match.captured(2)));
  EXPECT_EQ(match.captured(3).toUInt(nullptr, 16) & 0x01, 1u) << "multicast bit of the node";
}

TEST(UuidTest, TimeBasedIdsAreUniqueRisingAndStampedWithTheCurrentTime) {
  // 100 ns since 1582-10-15 at the Unix epoch.
  constexpr std::uint64_t kUnixEpoch = 0x01B21DD213814000ULL;
  // A millisecond is 10000 intervals of 100 ns. The clock reading is cut to whole milliseconds, so
  // it cannot lie above a stamp taken later.
  const auto before =
      static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()) * 10000 + kUnixEpoch;
  const std::uint64_t first = timestampOf(uuidV1());
  EXPECT_GE(first, before);
  EXPECT_LT(first, before + 10000ULL * 1000 * 3600) << "within an hour of now";
  QSet<QString> seen;
  std::uint64_t previous = first;
  for (int i = 0; i < 2000; ++i) {
    const QString uuid = uuidV1();
    EXPECT_FALSE(seen.contains(uuid));
    seen.insert(uuid);
    const std::uint64_t stamp = timestampOf(uuid);
    // Several calls can fall within one reading of the clock, and their stamps must still differ
    // and rise.
    EXPECT_GT(stamp, previous);
    previous = stamp;
  }
  // The node is chosen once per process.
  EXPECT_EQ(uuidV1().right(12), uuidV1().right(12));
}

TEST(UuidTest, RandomIdsCarryVersionFourAndDiffer) {
  const QString a = uuidV4();
  const auto match = kUuidShape.match(a);
  ASSERT_TRUE(match.hasMatch()) << a.toStdString();
  EXPECT_EQ(match.captured(1), QStringLiteral("4"));
  EXPECT_TRUE(QStringLiteral("89ab").contains(match.captured(2)));
  EXPECT_NE(a, uuidV4());
}

}  // namespace
}  // namespace bryndle
