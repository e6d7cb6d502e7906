#include "common/util/uuid.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>

#include <mutex>

namespace bryndle {
namespace {

// 100-nanosecond intervals between 1582-10-15 (the Gregorian reform) and 1970-01-01.
constexpr std::uint64_t kGregorianToUnix = 0x01B21DD213814000ULL;

class TimeBasedGenerator {
 public:
  TimeBasedGenerator() {
    auto& random = *QRandomGenerator::system();
    clockSequence_ = static_cast<std::uint16_t>(random.generate() & 0x3FFF);
    node_.resize(6);
    for (char& byte : node_) byte = static_cast<char>(random.bounded(256));
    // RFC 4122, 4.5: a random node id sets the multicast bit so that it can never collide
    // with a real network card's address.
    node_[0] = static_cast<char>(static_cast<unsigned char>(node_[0]) | 0x01);
  }

  QString next() {
    std::lock_guard lock(mutex_);
    const auto now = static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()) * 10000ULL +
                     kGregorianToUnix;
    if (now + 10000ULL * 1000ULL < last_) {
      // The clock went back by more than a second: a new clock sequence keeps the ids apart
      // from those already handed out, as the RFC asks.
      clockSequence_ = static_cast<std::uint16_t>((clockSequence_ + 1) & 0x3FFF);
      last_ = now;
    } else {
      // The millisecond clock is coarser than the 100 ns unit: count up within it, and past
      // small steps back, so that every id of this process differs.
      last_ = now > last_ ? now : last_ + 1;
    }
    return formatUuidV1(last_, clockSequence_, node_);
  }

 private:
  std::mutex mutex_;
  std::uint64_t last_ = 0;
  std::uint16_t clockSequence_ = 0;
  QByteArray node_;
};

}  // namespace

QString uuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString uuidV1() {
  static TimeBasedGenerator generator;
  return generator.next();
}

QString formatUuidV1(std::uint64_t timestamp, std::uint16_t clockSequence, const QByteArray& node) {
  const auto timeLow = static_cast<std::uint32_t>(timestamp & 0xFFFFFFFFULL);
  const auto timeMid = static_cast<std::uint16_t>((timestamp >> 32) & 0xFFFF);
  const auto timeHigh = static_cast<std::uint16_t>(((timestamp >> 48) & 0x0FFF) | 0x1000);
  const auto sequence = static_cast<std::uint16_t>((clockSequence & 0x3FFF) | 0x8000);
  QString nodeText = QString::fromLatin1(node.left(6).toHex());
  while (nodeText.size() < 12) nodeText.append(u'0');
  return QStringLiteral("%1-%2-%3-%4-%5")
      .arg(timeLow, 8, 16, QChar(u'0'))
      .arg(timeMid, 4, 16, QChar(u'0'))
      .arg(timeHigh, 4, 16, QChar(u'0'))
      .arg(sequence, 4, 16, QChar(u'0'))
      .arg(nodeText);
}

}  // namespace bryndle
