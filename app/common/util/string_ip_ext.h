#pragma once

#include <QString>

namespace bryndle {

// The short id of an address shown beside a device: the part after the last "." (the last
// number of an IPv4 address), the whole text when it has no ".".
inline QString visualId(const QString& ip) { return ip.mid(ip.lastIndexOf(QLatin1Char('.')) + 1); }

}  // namespace bryndle
