#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace bryndle::test {

// This process's peak resident memory in KiB, or -1 where the system does not tell.
inline qint64 peakRssKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

}  // namespace bryndle::test
