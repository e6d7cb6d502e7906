#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace bryndle::test {

namespace detail {
inline qint64 statusKiB(const QByteArray& field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) {
      return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
  }
  return -1;
}
}  // namespace detail

// This process's peak resident memory in KiB, or -1 where the system does not tell.
inline qint64 peakRssKiB() { return detail::statusKiB("VmHWM:"); }

// This process's resident memory now, in KiB, or -1.
inline qint64 currentRssKiB() { return detail::statusKiB("VmRSS:"); }

// Makes the peak the resident memory of now, so that a later peakRssKiB() tells the peak of
// what ran in between; false where the system cannot.
inline bool resetPeakRss() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

}  // namespace bryndle::test
